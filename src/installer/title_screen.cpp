// The title screen: the video mode, the banner, the hint line and the window below the separator.
#include "installer/banner.h"
#include "installer/installer.h"
#include "kwcrt/console_state.h"
#include "kwtools/kwtools.h"
#include "runtime/text_file.h"

namespace installer {

namespace {
constexpr uint8_t colour_text_mode = 3;
constexpr uint8_t horizontal_line = 0xC4;
constexpr uint8_t separator_length = 78;
}  // namespace

void show_title_screen() {
  using runtime::output;
  choose_palette();
  if (kwcrt::get_startup_video_mode() != kwcrt::monochrome_text_mode) {
    kwcrt::set_video_mode(colour_text_mode);
  }
  kwcrt::clear_window();
  show_banner();
  runtime::write(output, "\r\n", "                QUORVEL: Utility to add TARPIN.SYS to CONFIG.SYS",
                 "\r\n\r\n", "              You may press ");
  push_colour(palette.highlight_colour);
  runtime::write(output, " ESC ");
  pop_colour();
  runtime::write_line(output, " nearly anytime to return to DOS.");
  runtime::write_line(output, ' ', kwtools::fill_string(separator_length, horizontal_line));
  // The window is the whole screen and the cursor stands in column 0 of the row below the
  // separator: one row up from the 1-based cursor gives that row, and column 1 puts the
  // window's left edge under the separator's first line character.
  kwcrt::console.window_top_left =
      static_cast<kwcrt::CellPos>(kwcrt::get_cursor_in_window() - 0x0100);
  kwcrt::clear_window();
}

}  // namespace installer
