// For tests: BoundedString values from and to std::string, so that any byte (00h included) can be
// written down and a mismatch prints readably.
#ifndef QUORVEL_KWTOOLS_TEST_STRINGS_H
#define QUORVEL_KWTOOLS_TEST_STRINGS_H

#include <string>

#include "runtime/bounded_string.h"

namespace test_strings {

inline runtime::BoundedString string_of(const std::string& bytes) {
  runtime::BoundedString s{};
  s.length = static_cast<uint8_t>(bytes.size() < 255 ? bytes.size() : 255);
  for (size_t i = 0; i < s.length; ++i)
    s.chars[i] = static_cast<uint8_t>(bytes[i]);
  return s;
}

inline std::string text_of(const runtime::BoundedString& s) {
  return std::string(reinterpret_cast<const char*>(s.chars), s.length);
}

}  // namespace test_strings

#endif
