// DOS names taken apart into drive, directories and 8.3 components.
#include "emulator/dos_terms/dos_names.h"

#include <cstring>

namespace emulator::dos_terms {
namespace {

constexpr std::size_t max_base = 8;
constexpr std::size_t max_extension = 3;

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// Characters that DOS refuses in a file name. Bytes from 80h on are code page 437 letters and
// symbols, which DOS accepts.
bool is_name_character(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return false;
  return std::strchr(" \"*+,/:;<=>?[\\]|", c) == nullptr;
}

std::optional<std::string> name_part(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text) {
    if (!is_name_character(static_cast<unsigned char>(c))) return std::nullopt;
    if (out.size() < limit) out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> read_name(const void* p) {
  if (p == nullptr) return std::nullopt;
  const char* text = static_cast<const char*>(p);
  const void* end = std::memchr(text, 0, max_name_bytes);
  if (end == nullptr) return std::nullopt;
  return std::string(text, static_cast<const char*>(end));
}

std::string dos_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::optional<std::string> dos_component(std::string_view text) {
  std::size_t dot = text.find('.');
  std::string_view base = text.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (base.empty() || extension.find('.') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> b = name_part(base, max_base);
  std::optional<std::string> e = name_part(extension, max_extension);
  if (!b || !e) return std::nullopt;
  std::string out = dos_upper(*b);
  if (!e->empty()) {
    out += '.';
    out += dos_upper(*e);
  }
  return out;
}

bool is_dos_name(std::string_view host_name) {
  std::optional<std::string> form = dos_component(host_name);
  // A trailing dot disappears in the DOS form; such a host name cannot be written under DOS.
  return form && form->size() == host_name.size();
}

int name_drive(std::string_view text, int current_drive) {
  if (text.size() < 2 || text[1] != ':') return current_drive;
  char letter = dos_upper(text.substr(0, 1))[0];
  // Anything but a letter is no drive DOS knows; a number past the table says so.
  if (letter < 'A' || letter > 'Z') return 26;
  return letter - 'A';
}

std::optional<ParsedName> parse_name(std::string_view text, int current_drive,
                                     const std::vector<std::string>& current_directory) {
  ParsedName name;
  name.drive = name_drive(text, current_drive);
  if (text.size() >= 2 && text[1] == ':') text.remove_prefix(2);

  std::vector<std::string> path;
  if (text.empty() || !is_separator(text.front())) {
    path = current_directory;
  } else {
    text.remove_prefix(1);
  }

  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || is_separator(text[i])) {
      parts.push_back(text.substr(from, i - from));
      from = i + 1;
    }
  }

  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string_view part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (!path.empty()) path.pop_back();
      continue;
    }
    std::optional<std::string> component = dos_component(part);
    if (!component) return std::nullopt;  // an empty or refused directory name
    path.push_back(*component);
  }

  std::string_view last = parts.back();
  if (last == "." || last == "..") {
    // The name ends at a directory ("C:..", "DIR\."): that directory is the final component, so
    // that its attributes can be asked for. At the root nothing is left to name.
    if (last == ".." && !path.empty()) path.pop_back();
    if (!path.empty()) {
      name.final_component = path.back();
      path.pop_back();
    }
  } else if (!last.empty()) {
    std::optional<std::string> component = dos_component(last);
    name.final_component = component ? *component : std::string(last);
    name.final_invalid = !component;
  }
  name.directories = std::move(path);
  return name;
}

std::vector<std::string> directory_components(std::string_view text) {
  std::vector<std::string> components;
  std::string part;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || is_separator(text[i])) {
      if (!part.empty()) components.push_back(dos_upper(part));
      part.clear();
    } else {
      part += text[i];
    }
  }
  return components;
}

}  // namespace emulator::dos_terms
