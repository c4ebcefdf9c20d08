// Parsing of the key scripts of `quorvel --keys`.
#include "command_line/key_script.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "code_page/cp437.h"

namespace command_line {

namespace keys = emulator::keys;
using emulator::KeyEvent;

namespace {

constexpr std::string_view control_problem = "a control character";

struct NamedKey {
  std::string_view name;
  KeyEvent key;
};

// The named keys (the keys' values are set up at start, so the table is made on first use).
std::span<const NamedKey> named_keys() {
  static const NamedKey table[] = {
      {"Enter", keys::enter},
      {"Esc", keys::escape},
      {"Tab", keys::tab},
      {"Backspace", keys::backspace},
      {"Ins", keys::insert},
      {"Del", keys::del},
      {"Home", keys::home},
      {"End", keys::end},
      {"Left", keys::left},
      {"Right", keys::right},
      {"Up", keys::up},
      {"Down", keys::down},
      {"PgUp", keys::page_up},
      {"PgDn", keys::page_down},
      {"Ctrl-Left", keys::ctrl_left},
      {"Ctrl-Right", keys::ctrl_right},
      {"Break", keys::ctrl_break},
  };
  return table;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A key's name, whatever its case: {enter} is {Enter}, {f1} is {F1}.
std::optional<KeyEvent> named_key(std::string_view name) {
  for (const NamedKey& entry : named_keys()) {
    if (same_name(entry.name, name)) return entry.key;
  }
  if (name.size() >= 2 && name.size() <= 3 && lower(name[0]) == 'f') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (name[1] != '0' && n >= 1 && n <= 12) return keys::function_key(n);
  }
  return std::nullopt;
}

std::string valid_names() {
  std::string names;
  for (const NamedKey& entry : named_keys())
    names.append("{").append(entry.name).append("} ");
  return names + "{F1} to {F12}";
}

}  // namespace

KeyScript parse_key_script(std::string_view script) {
  KeyScript result;
  auto fail = [&](std::size_t at, const std::string& what) {
    result.keys.clear();
    result.error = "at character " + std::to_string(at + 1) + ": " + what;
    return result;
  };
  std::size_t i = 0;
  while (i < script.size()) {
    if (script[i] == '{') {
      if (i + 1 < script.size() && script[i + 1] == '{') {
        result.keys.push_back(keys::character('{'));
        i += 2;
        continue;
      }
      const std::size_t close = script.find('}', i);
      if (close == std::string_view::npos) {
        return fail(i, "a { without its }; write {{ for the character {");
      }
      const std::string_view name = script.substr(i + 1, close - i - 1);
      const std::optional<KeyEvent> key = named_key(name);
      if (!key)
        return fail(i, std::string("unknown key {").append(name).append("}; the keys are ") +
                           valid_names());
      result.keys.push_back(*key);
      i = close + 1;
      continue;
    }
    std::string problem;
    const std::size_t length = next_character_key(script.substr(i), result.keys, problem);
    if (length == 0) {
      return fail(i, problem == control_problem
                         ? problem + "; write keys such as {Enter} or {Tab} by name"
                         : problem);
    }
    i += length;
  }
  return result;
}

std::size_t next_character_key(std::string_view text, std::vector<KeyEvent>& keys,
                               std::string& problem) {
  const code_page::Utf8Character character = code_page::decode_utf8(text);
  if (character.status != code_page::Utf8Character::Status::ok) {
    problem = "bytes that are not UTF-8";
    return 0;
  }
  const char32_t c = character.code_point;
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
    problem = control_problem;
    return 0;
  }
  if (c < 0x7F) {
    keys.push_back(emulator::keys::character(static_cast<std::uint8_t>(c)));
  } else if (const std::optional<std::uint8_t> byte = code_page::cp437_from_unicode(c)) {
    keys.push_back(emulator::keys::alt_numpad(*byte));
  } else {
    problem = "a character that code page 437 does not have";
    return 0;
  }
  return character.length;
}

}  // namespace command_line
