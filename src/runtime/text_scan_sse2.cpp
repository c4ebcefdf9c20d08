// The text primitives of an x86-64 host: sixteen characters at a time with SSE2, which every such
// processor has, and the C library's memchr. Lines of text are short, so a block's tail of
// fewer than sixteen characters goes the portable way.
#include <emmintrin.h>
#include <string.h>

#include "runtime/text_scan.h"
#include "runtime/text_scan_portable.h"

namespace runtime {
namespace {

constexpr uint16_t block_size = 16;

__m128i load_block(const uint8_t* chars) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
}

void store_block(uint8_t* chars, __m128i block) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chars), block);
}

// One bit for each character of the block, set where `marked` holds FFh.
unsigned bits_of(__m128i marked) {
  return static_cast<unsigned>(_mm_movemask_epi8(marked));
}

__m128i every(uint8_t c) {
  return _mm_set1_epi8(static_cast<char>(c));
}

// One bit for each line or file mark of the block.
unsigned marks_of(__m128i block) {
  return bits_of(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, every(carriage_return)),
                                           _mm_cmpeq_epi8(block, every(line_feed))),
                              _mm_cmpeq_epi8(block, every(end_of_file_mark))));
}

}  // namespace

uint16_t find_byte(const uint8_t* chars, uint16_t count, uint8_t c) {
  const void* found = memchr(chars, c, count);
  return found == nullptr ? count
                          : static_cast<uint16_t>(static_cast<const uint8_t*>(found) - chars);
}

uint16_t find_control(const uint8_t* chars, uint16_t count) {
  uint16_t at = 0;
  for (; count - at >= block_size; at += block_size) {
    // A character is below 20h exactly when taking 1Fh from it, saturating, leaves zero.
    const __m128i below_space =
        _mm_cmpeq_epi8(_mm_subs_epu8(load_block(chars + at), every(0x1F)), _mm_setzero_si128());
    const unsigned bits = bits_of(below_space);
    if (bits != 0) return static_cast<uint16_t>(at + __builtin_ctz(bits));
  }
  return static_cast<uint16_t>(at + portable::find_control(chars + at, count - at));
}

void upper_case_block(uint8_t* chars, uint16_t count, const uint8_t* table) {
  uint16_t at = 0;
  for (; count - at >= block_size; at += block_size) {
    const __m128i block = load_block(chars + at);
    if (bits_of(block) != 0) {  // a character above 7Fh: the table knows it
      for (uint16_t k = at; k < at + block_size; ++k)
        chars[k] = table[chars[k]];
      continue;
    }
    // Below 80h the signed comparisons are the plain ones.
    const __m128i small =
        _mm_and_si128(_mm_cmpgt_epi8(block, every('a' - 1)), _mm_cmplt_epi8(block, every('z' + 1)));
    store_block(chars + at, _mm_sub_epi8(block, _mm_and_si128(small, every(0x20))));
  }
  portable::upper_case_block(chars + at, count - at, table);
}

uint16_t copy_to_mark(const uint8_t* from, uint16_t limit, uint8_t* to) {
  if (limit < block_size) return portable::copy_to_mark(from, limit, to);
  uint16_t at = 0;
  for (; limit - at >= block_size; at += block_size) {
    const __m128i block = load_block(from + at);
    store_block(to + at, block);
    const unsigned bits = marks_of(block);
    if (bits != 0) return static_cast<uint16_t>(at + __builtin_ctz(bits));
  }
  if (at == limit) return limit;
  // The tail is the last whole block, which overlaps what was copied already: those characters
  // are copied again, the same, and hold no mark.
  const uint16_t last = static_cast<uint16_t>(limit - block_size);
  const __m128i block = load_block(from + last);
  store_block(to + last, block);
  const unsigned bits = marks_of(block) >> (at - last);
  return static_cast<uint16_t>(bits != 0 ? at + __builtin_ctz(bits) : limit);
}

}  // namespace runtime
