// What the display shows: page 0 of the current text mode as the video memory holds it, and the
// hardware cursor as the CRT controller's registers place it.
#include <algorithm>
#include <cstdint>
#include <string>

#include "emulator/core/bios_data.h"
#include "emulator/core/machine_terms.h"
#include "emulator/video/crtc.h"
#include "emulator/video/video.h"
#include "machine/machine.h"

namespace emulator {
namespace {

// Takes a snapshot of the screen from the BIOS data, the CRT controller's registers and video
// memory. current_screen settles the columns and rows first, because the cursor's place and the
// number of cells copied are worked out from them. The text functions then read only the copied
// cells.
constexpr int video_memory_cells = 0x8000 / 2;

bool cursor_visible() {
  const std::uint8_t start = crtc::get(crtc::cursor_start);
  // Bit 5 of the start register hides the cursor, and so does a start line beyond the end line:
  // shape 0607h shows, 2000h does not.
  const std::uint8_t end = crtc::get(crtc::cursor_end);
  return (start & 0x20) == 0 && (start & 0x1F) <= (end & 0x1F);
}

}  // namespace

Screen video_bios::current_screen() {
  Screen screen;
  screen.video_mode = machine::read_byte(bios::data_segment, bios::video_mode) & 0x7F;
  screen.text_mode = video_bios::is_text_mode(screen.video_mode);
  // At least 1, since the divisions below use it.
  screen.columns = std::max<int>(1, machine::read_byte(bios::data_segment, bios::columns));
  // Capped so that the cells stay within 32 KiB: 80 columns allow at most 204 rows.
  screen.rows = std::min(machine::read_byte(bios::data_segment, bios::last_row) + 1,
                         video_memory_cells / screen.columns);
  const std::uint16_t offset = crtc::cursor_offset();
  // Counted from page 0: offset 2048, the start of page 1 at 80x25, gives row 25, past the last
  // row.
  screen.cursor_row = offset / screen.columns;
  screen.cursor_column = offset % screen.columns;
  screen.cursor_visible = cursor_visible();
  // Graphics modes leave the cells empty, which the text functions answer with an empty string.
  if (!screen.text_mode) return screen;
  const std::uint16_t segment = video_bios::segment_for_mode(screen.video_mode);
  screen.cells.resize(static_cast<std::size_t>(screen.rows * screen.columns));
  for (std::size_t i = 0; i < screen.cells.size(); ++i) {
    const auto at = static_cast<std::uint16_t>(i * 2);
    screen.cells[i] = {machine::read_byte(segment, at),
                       machine::read_byte(segment, static_cast<std::uint16_t>(at + 1))};
  }
  return screen;
}

std::string Screen::row_text(int row) const {
  std::string text;
  if (row < 0 || row >= rows || cells.empty()) return text;
  text.reserve(static_cast<std::size_t>(columns));
  for (int column = 0; column < columns; ++column) {
    text.push_back(static_cast<char>(at(row, column).character));
  }
  return text;
}

std::string Screen::text() const {
  std::string all;
  if (cells.empty()) return all;
  for (int row = 0; row < rows; ++row)
    all += row_text(row) + '\n';
  return all;
}

}  // namespace emulator
