// Draws the emulated screen with ncurses: every cell as its code page 437 glyph in the colours of
// its attribute, and the hardware cursor. Only cells that changed since the last drawing are
// touched, and ncurses sends only what differs on the terminal.
#ifndef QUORVEL_TERMINAL_TERMINAL_DISPLAY_H
#define QUORVEL_TERMINAL_TERMINAL_DISPLAY_H

#include "emulator/emulator.h"
#include "terminal/screen_style.h"

namespace terminal {

// The colour depth that ncurses found for the terminal (after it has been started).
ColourDepth detect_colour_depth();

// What a terminal too small for a screen of rows x columns shows instead of it.
const char* too_small_message();

// The top row of a text screen shows nothing (blanks on black, in colour and in mode 7 alike)
// and the cursor is not on it: a terminal one row short can leave that row out.
bool top_row_free(const emulator::Screen& screen);
// The first row of `screen` that a terminal of `lines` x `columns` shows at its top: 0 when the
// whole screen fits, 1 when the terminal is one row short and the top row is free, -1 when the
// screen cannot be shown.
int first_shown_row(const emulator::Screen& screen, int lines, int columns);

class ScreenPainter {
 public:
  // Sets up the colour pairs; ncurses must be started. Without `unicode` (a locale that is not
  // UTF-8) the glyphs are the terminal's line-drawing set and ASCII (plain_glyphs.h).
  void start(bool unicode = true);
  // Brings the terminal up to `screen`, or shows the too-small message instead when the
  // terminal cannot show it (see first_shown_row).
  void paint(const emulator::Screen& screen);
  // The terminal's contents are unknown (after a resize): the next paint draws everything.
  void invalidate();
  ColourDepth depth() const { return depth_; }
  bool unicode() const { return unicode_; }
  // The screen as last painted (empty cells before the first paint).
  const emulator::Screen& shown() const { return shown_; }

 private:
  void paint_too_small(const emulator::Screen& screen);
  void draw_cell(int row, int column, const emulator::Cell& cell, bool monochrome);
  short pair_for(const CellStyle& style) const;

  ColourDepth depth_ = ColourDepth::none;
  bool unicode_ = true;
  emulator::Screen shown_;
  bool valid_ = false;  // shown_ is what the terminal holds
  int first_row_ = 0;   // the row of shown_ at the terminal's top
  int cursor_visibility_ = -1;
};

}  // namespace terminal

#endif
