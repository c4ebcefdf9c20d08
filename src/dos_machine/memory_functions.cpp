// The compiler may emit calls to these even where the source has none; nothing else provides
// them in a program linked without a C library.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* dest, const void* src, size_t n) {
  auto* d = static_cast<uint8_t*>(dest);
  auto* s = static_cast<const uint8_t*>(src);
  while (n-- > 0)
    *d++ = *s++;
  return dest;
}

void* memmove(void* dest, const void* src, size_t n) {
  auto* d = static_cast<uint8_t*>(dest);
  auto* s = static_cast<const uint8_t*>(src);
  if (d < s) {
    while (n-- > 0)
      *d++ = *s++;
  } else {
    while (n > 0) {
      --n;
      d[n] = s[n];
    }
  }
  return dest;
}

void* memset(void* dest, int value, size_t n) {
  auto* d = static_cast<uint8_t*>(dest);
  while (n-- > 0)
    *d++ = static_cast<uint8_t>(value);
  return dest;
}

int memcmp(const void* a, const void* b, size_t n) {
  auto* x = static_cast<const uint8_t*>(a);
  auto* y = static_cast<const uint8_t*>(b);
  for (; n > 0; --n, ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
  }
  return 0;
}
}
