// KWTOOLS: the small operations on BoundedString that the installer and the field editor use.
// Every operation works on 8-bit code page 437 characters and never fails: what does not fit in
// 255 characters is dropped, and the empty string is a valid input everywhere.
#ifndef QUORVEL_KWTOOLS_KWTOOLS_H
#define QUORVEL_KWTOOLS_KWTOOLS_H

#include <stdint.h>

#include "runtime/bounded_string.h"

namespace kwtools {

using runtime::BoundedString;

// The command-line tail as DOS hands it over (offset 80h of the program's prefix); filled once
// by tools_start, never read by this program.
extern BoundedString command_tail;

void tools_start();

const uint8_t* get_upper_case_table();
uint8_t upper_case_char(uint8_t c);
void translate_string(BoundedString& s, const uint8_t* table);
void upper_case(BoundedString& s);

void fill_string_into(uint8_t count, uint8_t c, BoundedString& dest);
BoundedString fill_string(uint8_t count, uint8_t c);

// Removes blanks (space, tab, NUL) from both ends.
void trim(BoundedString& s);
// Exactly n characters: s filled up with `fill`, or cut.
BoundedString pad_to_length(const BoundedString& s, uint8_t n, uint8_t fill);
// The last character; 00h for the empty string.
uint8_t last_char(const BoundedString& s);
void append_char(BoundedString& s, uint8_t c);
void append_string(BoundedString& dest, const BoundedString& src);
// 1-based position of the first c in s, 0 when there is none.
uint8_t char_position(uint8_t c, const BoundedString& s);

}  // namespace kwtools

#endif
