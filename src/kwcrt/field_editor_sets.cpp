// The field editor's two character sets.
#include "kwcrt/field_editor.h"

namespace kwcrt {
namespace {

struct CharRange {
  uint8_t first;
  uint8_t last;
};

template <int count>
constexpr BoundedString string_of_ranges(const CharRange (&ranges)[count]) {
  BoundedString s{};
  for (const CharRange& range : ranges) {
    for (int c = range.first; c <= range.last; ++c) {
      s.chars[s.length++] = static_cast<uint8_t>(c);
    }
  }
  return s;
}

// Bell, backspace, tab, line feed and carriage return would upset the field's one-line display.
// Ctrl-Z is refused as well: the installer writes the field into CONFIG.SYS, where a 1Ah ends
// the file for DOS and would hide every line after the Device= line.
constexpr CharRange refused_ranges[] = {{0x07, 0x0A}, {0x0D, 0x0D}, {0x1A, 0x1A}};

// Digits, the Latin letters and the accented letters of code page 437 (up to the cent sign,
// which sits among them), then the Spanish letters and the sharp s.
constexpr CharRange word_ranges[] = {
    {0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}, {0x80, 0x9B}, {0xA0, 0xA5}, {0xE1, 0xE1},
};

constexpr BoundedString refused_value = string_of_ranges(refused_ranges);
constexpr BoundedString word_value = string_of_ranges(word_ranges);
static_assert(refused_value.length == 6);
static_assert(word_value.length == 97);

}  // namespace

constinit const BoundedString refused_chars = refused_value;
constinit const BoundedString word_chars = word_value;

}  // namespace kwcrt
