// The loops over a block of characters that the text files and the string helpers run for every
// line. Each has one portable definition (text_scan_portable.h); a target may give a faster one
// in a source file of its own, which the build picks for it. Blocks are at most 64 KiB - 1 long.
#ifndef QUORVEL_RUNTIME_TEXT_SCAN_H
#define QUORVEL_RUNTIME_TEXT_SCAN_H

#include <stdint.h>

namespace runtime {

// The marks of a text file: its lines end with CR LF, CR or LF, and Ctrl-Z ends it.
constexpr uint8_t carriage_return = 0x0D;
constexpr uint8_t line_feed = 0x0A;
constexpr uint8_t end_of_file_mark = 0x1A;

// The place of the first `c` in `chars[0..count)`; `count` when there is none.
uint16_t find_byte(const uint8_t* chars, uint16_t count, uint8_t c);

// The place of the first character below 20h in `chars[0..count)`; `count` when there is none.
uint16_t find_control(const uint8_t* chars, uint16_t count);

// Replaces each character by its entry in `table`. The table must change no character below 80h
// but a to z, and those to A to Z: a target may upper-case plain text without looking it up.
void upper_case_block(uint8_t* chars, uint16_t count, const uint8_t* table);

// Copies the characters of `from[0..limit)` up to the first line or file mark (CR, LF, Ctrl-Z)
// to `to`, which has room for `limit` characters, and returns their number. What lies past the
// copied characters in `to` is of no meaning afterwards: a target may copy whole blocks there.
uint16_t copy_to_mark(const uint8_t* from, uint16_t limit, uint8_t* to);

}  // namespace runtime

#endif
