// Directory entry names and DOS names.
#include "emulator/drives/fat/fat_names.h"

#include <cstring>

namespace emulator::fat {
namespace {

// Converts between a dotted DOS name and the space-padded 8+3 bytes of a directory entry, both
// directions swapping E5h and 05h in the first byte so that a live name does not read as erased.
constexpr std::uint8_t kept_e5 = 0x05;

}  // namespace

std::optional<std::array<std::uint8_t, 11>> entry_name(std::string_view dos_name) {
  std::array<std::uint8_t, 11> out;
  out.fill(' ');
  // Split at their first dot, these two would have an empty base and be refused.
  if (dos_name == "." || dos_name == "..") {
    std::memcpy(out.data(), dos_name.data(), dos_name.size());
    return out;
  }
  std::size_t dot = dos_name.find('.');
  std::string_view base = dos_name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : dos_name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return std::nullopt;
  std::memcpy(out.data(), base.data(), base.size());
  std::memcpy(out.data() + 8, extension.data(), extension.size());
  if (out[0] == erased_entry) out[0] = kept_e5;
  return out;
}

std::string entry_text(const std::uint8_t* name) {
  std::string base(reinterpret_cast<const char*>(name), 8);
  std::string extension(reinterpret_cast<const char*>(name + 8), 3);
  if (static_cast<std::uint8_t>(base[0]) == kept_e5) base[0] = static_cast<char>(erased_entry);
  // Only trailing padding goes: "AB      TXT" becomes "AB.TXT", and a blank extension leaves no
  // dot.
  while (!base.empty() && base.back() == ' ')
    base.pop_back();
  while (!extension.empty() && extension.back() == ' ')
    extension.pop_back();
  return extension.empty() ? base : base + "." + extension;
}

}  // namespace emulator::fat
