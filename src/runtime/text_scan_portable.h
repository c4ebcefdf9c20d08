// The portable definitions of the text primitives (text_scan.h), a machine word at a time: a
// target without faster ones uses these, and the tests hold every target's against them.
#ifndef QUORVEL_RUNTIME_TEXT_SCAN_PORTABLE_H
#define QUORVEL_RUNTIME_TEXT_SCAN_PORTABLE_H

#include <stdint.h>

#include "runtime/char_word.h"
#include "runtime/text_scan.h"

namespace runtime::portable {

[[gnu::always_inline]] inline bool is_mark(uint8_t c) {
  return c == carriage_return || c == line_feed || c == end_of_file_mark;
}

inline uint16_t find_byte(const uint8_t* chars, uint16_t count, uint8_t c) {
  const uint8_t* p = chars;
  const uint8_t* const end = chars + count;
  for (; end - p >= char_word_size; p += char_word_size) {
    const CharWord marks = zero_characters(load_chars(p) ^ (c * every_byte));
    if (marks != 0) return static_cast<uint16_t>(p - chars + first_marked_char(marks));
  }
  for (; p < end && *p != c; ++p) {
  }
  return static_cast<uint16_t>(p - chars);
}

inline uint16_t find_control(const uint8_t* chars, uint16_t count) {
  const uint8_t* p = chars;
  const uint8_t* const end = chars + count;
  for (; end - p >= char_word_size; p += char_word_size) {
    const CharWord marks = control_characters(load_chars(p));
    if (marks != 0) return static_cast<uint16_t>(p - chars + first_marked_char(marks));
  }
  for (; p < end && *p >= 0x20; ++p) {
  }
  return static_cast<uint16_t>(p - chars);
}

// A word with no character above 7Fh changes only in a to z, each by 20h, and its small
// letters are found together.
inline void upper_case_block(uint8_t* chars, uint16_t count, const uint8_t* table) {
  uint8_t* c = chars;
  uint8_t* const end = chars + count;
  for (; end - c >= char_word_size; c += char_word_size) {
    const CharWord w = load_chars(c);
    if (has_high_character(w)) {
      for (uint16_t k = 0; k < char_word_size; ++k)
        c[k] = table[c[k]];
      continue;
    }
    const CharWord small = bytes_at_least(w, 'a') & ~bytes_at_least(w, 'z' + 1);
    store_chars(c, w - (small >> 2));  // 80h >> 2 is 20h
  }
  for (; c < end; ++c)
    *c = table[*c];
}

// A word at a time while no character of it is a control character, which is how ordinary text
// reads; a Tab or another control character that marks nothing is passed one by one.
inline uint16_t copy_to_mark(const uint8_t* from, uint16_t limit, uint8_t* to) {
  const uint8_t* c = from;
  const uint8_t* const end = from + limit;
  for (; end - c >= char_word_size; c += char_word_size, to += char_word_size) {
    const CharWord w = load_chars(c);
    store_chars(to, w);
    const CharWord controls = control_characters(w);
    if (controls == 0) continue;
    for (uint16_t k = first_marked_char(controls); k < char_word_size; ++k) {
      if (is_mark(c[k])) return static_cast<uint16_t>(c + k - from);
    }
  }
  for (; c < end && !is_mark(*c); ++c, ++to)
    *to = *c;
  return static_cast<uint16_t>(c - from);
}

}  // namespace runtime::portable

#endif
