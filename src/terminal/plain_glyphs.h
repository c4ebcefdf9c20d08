// The screen's glyphs for a terminal whose locale is not UTF-8: the lines, shades and block of
// code page 437 in the terminal's own line-drawing set (the VT100 alternate character set, as
// curses offers it), and plain ASCII for every other character.
#ifndef QUORVEL_TERMINAL_PLAIN_GLYPHS_H
#define QUORVEL_TERMINAL_PLAIN_GLYPHS_H

#include <cstdint>

namespace terminal {

// The letter of the line-drawing set that draws `byte` ('q' a horizontal line, 'l' an upper left
// corner, 'a' a shade, '0' a block, ...), or 0 when that set has none for it. Double lines are
// drawn with the set's single ones.
char line_drawing_letter(std::uint8_t byte);

// A printable ASCII character that stands for `byte`: the byte itself from 20h to 7Eh, otherwise a
// look-alike ('C' for a cedilla C, '+' for a corner, '#' for a shade). 00h and FFh are blanks.
char ascii_glyph(std::uint8_t byte);

}  // namespace terminal

#endif
