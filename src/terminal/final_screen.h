// The emulated screen as text rows for the terminal's scrollback once the program has ended, so
// that the result of a run stays visible as it would on DOS.
#ifndef QUORVEL_TERMINAL_FINAL_SCREEN_H
#define QUORVEL_TERMINAL_FINAL_SCREEN_H

#include <cstddef>

#include "emulator/emulator.h"
#include "terminal/screen_style.h"

namespace terminal {

// Writes the rows of a text screen (rows * columns cells) into `out`, each character as its
// UTF-8 glyph (or, when not `unicode`, as its ASCII look-alike) and each row ending in a line feed;
// blanks at the ends of rows and empty rows at the bottom are left out. When `styled`, SGR
// sequences give the colours and attributes that `depth` allows, and every row ends with the
// attributes reset; otherwise it is plain text. Returns the bytes written; output that does not fit
// into `capacity` is cut at a row's end. Allocates nothing, so a crash handler may call it.
std::size_t render_final_screen(const emulator::Cell* cells, int rows, int columns, bool monochrome,
                                ColourDepth depth, bool styled, char* out, std::size_t capacity,
                                bool unicode = true);

// The capacity at which render_final_screen cuts no row of a screen of rows * columns cells.
std::size_t final_screen_room(int rows, int columns);

}  // namespace terminal

#endif
