// Zero-terminated strings: the form in which names are handed to DOS.
#include "files/zero_string.h"

namespace files {

char* zero_string_end(char* s) {
  if (s == nullptr) return nullptr;
  while (*s != 0)
    ++s;
  return s;
}

char* zero_string_copy(char* dest, const char* src, uint16_t max) {
  if (dest == nullptr || max == 0) return dest;
  uint16_t count = 0;
  if (src != nullptr) {
    while (count < max && src[count] != 0) {
      dest[count] = src[count];
      ++count;
    }
  }
  dest[count] = 0;
  return dest;
}

char* zero_string_from(char* dest, const runtime::BoundedString& src) {
  if (dest == nullptr) return nullptr;
  for (int i = 0; i < src.length; ++i)
    dest[i] = static_cast<char>(src.chars[i]);
  dest[src.length] = 0;
  return dest;
}

char* zero_string_append(char* dest, const char* src, uint16_t max) {
  char* end = zero_string_end(dest);
  if (end == nullptr) return dest;
  // The length of a zero-terminated string in a 16-bit program always fits in 16 bits.
  uint16_t length = static_cast<uint16_t>(end - dest);
  if (length >= max) return dest;
  zero_string_copy(end, src, static_cast<uint16_t>(max - length));
  return dest;
}

}  // namespace files
