// Characters a machine word at a time (four on DOS, eight on the host): the text loops look at
// a whole word of ordinary text with a few operations and fall back to one character at a time
// only for the words that need it.
#ifndef QUORVEL_RUNTIME_CHAR_WORD_H
#define QUORVEL_RUNTIME_CHAR_WORD_H

#include <stdint.h>

namespace runtime {

using CharWord = unsigned long;
constexpr uint16_t char_word_size = sizeof(CharWord);
constexpr CharWord every_byte = ~CharWord{0} / 0xFF;  // 01h in every byte

inline CharWord load_chars(const uint8_t* chars) {
  CharWord w;
  __builtin_memcpy(&w, chars, sizeof w);
  return w;
}

inline void store_chars(uint8_t* chars, CharWord w) {
  __builtin_memcpy(chars, &w, sizeof w);
}

// 80h in every byte of `w` that is below `limit` (at most 80h), for bytes that are all below
// 80h themselves; no carry crosses into the next byte.
inline CharWord bytes_at_least(CharWord w, uint8_t limit) {
  return (w + (0x80 - limit) * every_byte) & 0x80 * every_byte;
}

// 80h in the byte of the first character of `w` that is below 20h, zero when there is none. The
// bytes after it may be marked or not: only the first mark is exact.
inline CharWord control_characters(CharWord w) {
  return (w - 0x20 * every_byte) & ~w & 0x80 * every_byte;
}

// 80h in the byte of the first character of `w` that is 00h, zero when there is none; as above,
// only the first mark is exact.
inline CharWord zero_characters(CharWord w) {
  return (w - every_byte) & ~w & 0x80 * every_byte;
}

// The place in its word (0 for the first character) of the first marked character.
inline uint16_t first_marked_char(CharWord marks) {
  return static_cast<uint16_t>(__builtin_ctzl(marks) / 8);
}

inline bool has_high_character(CharWord w) {
  return (w & 0x80 * every_byte) != 0;
}

}  // namespace runtime

#endif
