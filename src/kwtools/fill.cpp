// Strings of one repeated character, and strings brought to an exact length.
#include "kwtools/kwtools.h"

namespace kwtools {

void fill_string_into(uint8_t count, uint8_t c, BoundedString& dest) {
  dest.length = count;
  for (int i = 0; i < count; ++i)
    dest.chars[i] = c;
}

BoundedString fill_string(uint8_t count, uint8_t c) {
  BoundedString result{};
  fill_string_into(count, c, result);
  return result;
}

BoundedString pad_to_length(const BoundedString& s, uint8_t n, uint8_t fill) {
  BoundedString result{};
  result.length = n;
  for (int i = 0; i < n; ++i)
    result.chars[i] = i < s.length ? s.chars[i] : fill;
  return result;
}

}  // namespace kwtools
