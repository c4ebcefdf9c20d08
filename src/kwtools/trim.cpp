// Removing blanks from both ends of a string.
#include "kwtools/kwtools.h"

namespace kwtools {

namespace {

// NUL counts as a blank: names read from a file or a field may be padded with it.
bool is_blank(uint8_t c) {
  return c == ' ' || c == '\t' || c == 0;
}

}  // namespace

void trim(BoundedString& s) {
  int first = 0;
  while (first < s.length && is_blank(s.chars[first]))
    ++first;
  if (first > 0) {
    for (int i = first; i < s.length; ++i)
      s.chars[i - first] = s.chars[i];
    s.length = static_cast<uint8_t>(s.length - first);
  }
  while (s.length > 0 && is_blank(last_char(s)))
    --s.length;
}

}  // namespace kwtools
