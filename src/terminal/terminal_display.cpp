// Draws the emulated screen with ncurses, sending only the cells that changed.
#include "terminal/terminal_display.h"

#include <curses.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "code_page/cp437.h"
#include "terminal/plain_glyphs.h"

namespace terminal {

namespace {

// NO_COLOR set and not empty asks every program for text without colours.
bool colours_wanted() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color == nullptr || *no_color == '\0';
}

}  // namespace

ColourDepth detect_colour_depth() {
  if (!has_colors() || !colours_wanted()) return ColourDepth::none;
  // Pairs are numbered from 1 for every foreground and background: 128 of them with 16
  // foregrounds. With eight colours 63 pairs do (see pair_for).
  if (COLORS >= 256 && COLOR_PAIRS > 128) return ColourDepth::full256;
  if (COLORS >= 16 && COLOR_PAIRS > 128) return ColourDepth::sixteen;
  if (COLORS >= 8 && COLOR_PAIRS >= 64) return ColourDepth::eight;
  return ColourDepth::none;
}

const char* too_small_message() {
  return "The terminal is too small for QUORVEL's screen.";
}

bool top_row_free(const emulator::Screen& screen) {
  if (!screen.text_mode || screen.cells.empty() || screen.rows < 2) return false;
  if (screen.cursor_visible && screen.cursor_row == 0) return false;
  const bool monochrome = screen.monochrome();
  for (int column = 0; column < screen.columns; ++column) {
    const emulator::Cell& cell = screen.at(0, column);
    const CellStyle style = cell_style(cell.attribute, monochrome, ColourDepth::full256);
    const bool no_glyph = style.invisible || cell.character == 0x00 || cell.character == 0x20 ||
                          cell.character == 0xFF;
    if (!no_glyph || style.background != 0 || style.reverse || style.underline) return false;
  }
  return true;
}

int first_shown_row(const emulator::Screen& screen, int lines, int columns) {
  if (!screen.text_mode) return 0;
  if (columns < screen.columns) return -1;
  if (lines >= screen.rows) return 0;
  if (lines == screen.rows - 1 && top_row_free(screen)) return 1;
  return -1;
}

void ScreenPainter::start(bool unicode) {
  unicode_ = unicode;
  if (has_colors() && colours_wanted()) {
    start_color();
    // Every cell is drawn with a pair of its own; pair 0, the terminal's default colours, is
    // used only for the too-small message and is the cheapest to return to after an update.
    use_default_colors();
  }
  depth_ = detect_colour_depth();
  if (depth_ == ColourDepth::full256 || depth_ == ColourDepth::sixteen) {
    for (int background = 0; background < 8; ++background) {
      for (int foreground = 0; foreground < 16; ++foreground) {
        init_pair(static_cast<short>(1 + background * 16 + foreground),
                  static_cast<short>(terminal_colour(foreground, depth_)),
                  static_cast<short>(terminal_colour(background, depth_)));
      }
    }
  } else if (depth_ == ColourDepth::eight) {
    // Pair 0 is the terminal's own default colours, which may be anything; black on black, the
    // one combination left without a pair, is drawn as a blank in grey on black instead.
    for (int background = 0; background < 8; ++background) {
      for (int foreground = 0; foreground < 8; ++foreground) {
        if (background == 0 && foreground == 0) continue;
        init_pair(static_cast<short>(background * 8 + foreground),
                  static_cast<short>(terminal_colour(foreground, depth_)),
                  static_cast<short>(terminal_colour(background, depth_)));
      }
    }
  }
  invalidate();
}

short ScreenPainter::pair_for(const CellStyle& style) const {
  switch (depth_) {
    case ColourDepth::full256:
    case ColourDepth::sixteen:
      return static_cast<short>(1 + style.background * 16 + style.foreground);
    case ColourDepth::eight: {
      const short pair = static_cast<short>(style.background * 8 + (style.foreground & 7));
      return pair == 0 ? 7 : pair;
    }
    case ColourDepth::none:
      return 0;
  }
  return 0;
}

void ScreenPainter::invalidate() {
  valid_ = false;
}

void ScreenPainter::draw_cell(int row, int column, const emulator::Cell& cell, bool monochrome) {
  const CellStyle style = cell_style(cell.attribute, monochrome, depth_);
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.blink) attributes |= A_BLINK;
  if (style.underline) attributes |= A_UNDERLINE;
  if (style.reverse) attributes |= A_REVERSE;
  const std::uint8_t character = style.invisible ? 0x20 : cell.character;
  if (!unicode_) {
    const char letter = line_drawing_letter(character);
    const chtype glyph =
        letter != 0 ? NCURSES_ACS(letter)
                    : static_cast<chtype>(static_cast<unsigned char>(ascii_glyph(character)));
    mvaddch(row, column, glyph | attributes | static_cast<chtype>(COLOR_PAIR(pair_for(style))));
    return;
  }
  wchar_t glyph[2] = {static_cast<wchar_t>(code_page::cp437_glyph(character)), 0};
  cchar_t shown;
  setcchar(&shown, glyph, attributes, pair_for(style), nullptr);
  // Writing the bottom-right cell reports an error because the cursor cannot move on; the cell
  // itself is written.
  mvadd_wch(row, column, &shown);
}

void ScreenPainter::paint_too_small(const emulator::Screen& screen) {
  erase();
  attrset(A_NORMAL);
  const std::string lines[] = {
      too_small_message(),
      "It needs " + std::to_string(screen.columns) + " columns and " +
          std::to_string(screen.rows - (top_row_free(screen) ? 1 : 0)) + " rows;",
      "it has " + std::to_string(COLS) + " columns and " + std::to_string(LINES) + " rows.",
      "Please make it larger.",
      "Ctrl-C or Ctrl-\\ (Ctrl-Break) ends the run.",
  };
  // Each sentence is wrapped at the terminal's width, so a very narrow terminal still shows it.
  int row = 0;
  for (const std::string& line : lines) {
    for (std::size_t at = 0; at < line.size() && row < LINES;
         at += static_cast<std::size_t>(COLS)) {
      mvaddnstr(row++, 0, line.c_str() + at, COLS);
    }
  }
  if (cursor_visibility_ != 0) curs_set(0), cursor_visibility_ = 0;
  refresh();
}

void ScreenPainter::paint(const emulator::Screen& screen) {
  const int first_row = first_shown_row(screen, LINES, COLS);
  if (first_row < 0) {
    paint_too_small(screen);
    shown_ = screen;
    valid_ = false;
    return;
  }
  const bool same_shape =
      valid_ && first_row == first_row_ && shown_.text_mode == screen.text_mode &&
      shown_.rows == screen.rows && shown_.columns == screen.columns &&
      shown_.video_mode == screen.video_mode && shown_.cells.size() == screen.cells.size();
  if (!same_shape) {
    erase();
    clearok(curscr, TRUE);
  }
  const bool monochrome = screen.monochrome();
  if (screen.text_mode) {
    for (int row = first_row; row < screen.rows; ++row) {
      for (int column = 0; column < screen.columns; ++column) {
        const std::size_t index = static_cast<std::size_t>(row * screen.columns + column);
        if (same_shape && shown_.cells[index] == screen.cells[index]) continue;
        draw_cell(row - first_row, column, screen.cells[index], monochrome);
      }
    }
  }
  const bool cursor_shown = screen.text_mode && screen.cursor_visible &&
                            screen.cursor_row >= first_row && screen.cursor_row < screen.rows &&
                            screen.cursor_column >= 0 && screen.cursor_column < screen.columns;
  if (cursor_shown) move(screen.cursor_row - first_row, screen.cursor_column);
  const int visibility = cursor_shown ? 1 : 0;
  if (visibility != cursor_visibility_) {
    curs_set(visibility);
    cursor_visibility_ = visibility;
  }
  refresh();
  shown_ = screen;
  valid_ = true;
  first_row_ = first_row;
}

}  // namespace terminal
