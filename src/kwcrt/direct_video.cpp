// Output straight into video memory: runs of cells copied into the text page, the BIOS cursor
// and the hardware cursor set once per block.
#include "kwcrt/console_state.h"
#include "kwcrt/screen_output.h"
#include "kwcrt/video_bios.h"

namespace kwcrt {

namespace {

constexpr uint16_t colour_video_segment = 0xB800;
constexpr uint16_t monochrome_video_segment = 0xB000;
constexpr uint8_t crtc_cursor_high = 0x0E;
constexpr uint8_t crtc_cursor_low = 0x0F;
constexpr uint16_t crtc_status_offset = 6;  // from the CRT controller's index port
constexpr uint8_t status_retrace = 0x01;

// Where a block's cells go, read from the BIOS data area once per block: nothing a block does
// (writing cells, scrolling the window, the bell) changes the mode, the width or the adapter.
struct VideoTarget {
  uint16_t segment;
  uint16_t columns;
  uint16_t index_port;  // the CRT controller's
};

VideoTarget video_target() {
  return VideoTarget{
      current_video_mode() == monochrome_text_mode ? monochrome_video_segment
                                                   : colour_video_segment,
      machine::read_byte(bios_data_segment, bios_screen_columns),
      machine::read_word(bios_data_segment, bios_crtc_index_port),
  };
}

uint16_t cell_offset(const VideoTarget& target, CellPos cell) {
  return static_cast<uint16_t>(row_of(cell) * target.columns + column_of(cell));
}

// Back-to-back writes to the CRT controller may come too fast for older adapters; a read of the
// status port is a harmless bus cycle in between.
void io_delay(uint16_t index_port) {
  (void)machine::port_in(index_port + crtc_status_offset);
}

void set_hardware_cursor(const VideoTarget& target, CellPos cell) {
  const uint16_t offset = cell_offset(target, cell);
  const uint16_t index_port = target.index_port;
  machine::port_out(index_port, crtc_cursor_high);
  io_delay(index_port);
  machine::port_out(index_port + 1, static_cast<uint8_t>(offset >> 8));
  io_delay(index_port);
  machine::port_out(index_port, crtc_cursor_low);
  io_delay(index_port);
  machine::port_out(index_port + 1, static_cast<uint8_t>(offset));
}

void write_run(const VideoTarget& target, const uint8_t* buffer, const Run& run) {
  uint16_t address = static_cast<uint16_t>(2 * cell_offset(target, run.cell));
  if (!console.retrace_wait) {
    machine::write_cells(target.segment, address, buffer + run.first,
                         static_cast<uint16_t>(run.end - run.first), console.text_attribute);
    return;
  }
  const uint16_t attribute = static_cast<uint16_t>(console.text_attribute << 8);
  const uint16_t status_port = target.index_port + crtc_status_offset;
  for (uint16_t i = run.first; i < run.end; ++i, address += 2) {
    // Wait for the end of a retrace already under way, then for the start of the next one, so
    // that the store falls early in a retrace; interrupts stay off only for that short stretch.
    while (machine::port_in(status_port) & status_retrace) {
    }
    machine::disable_interrupts();
    while (!(machine::port_in(status_port) & status_retrace)) {
    }
    machine::write_word(target.segment, address, static_cast<uint16_t>(attribute | buffer[i]));
    machine::enable_interrupts();
  }
}

bool acts_on_cursor(uint8_t ch) {
  return ch <= control::carriage_return &&
         (ch == control::bell || ch == control::backspace || ch == control::line_feed ||
          ch == control::carriage_return);
}

}  // namespace

void write_run_to_video(const uint8_t* buffer, const Run& run) {
  write_run(video_target(), buffer, run);
}

void write_block_direct(const uint8_t* buffer, uint16_t count) {
  const VideoTarget target = video_target();
  const uint8_t left = column_of(console.window_top_left);
  const uint8_t right = column_of(console.window_bottom_right);
  const CellPos start = machine::read_word(bios_data_segment, bios_page0_cursor);
  uint8_t row = row_of(start);
  uint8_t column = column_of(start);
  Run run = {0, 0, start};

  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t ch = buffer[i];
    if (!acts_on_cursor(ch)) {
      if (column + 1u <= right) {
        ++column;
        continue;  // the character stays in the run
      }
      run.end = i + 1;
      write_run(target, buffer, run);
      row = row_of(next_line(cell_pos(row, column)));
      column = left;
    } else {
      run.end = i;
      write_run(target, buffer, run);
      switch (ch) {
        case control::bell:
          sound_bell();
          break;
        case control::backspace:
          if (column != left) --column;
          break;
        case control::line_feed: {
          const CellPos next = next_line(cell_pos(row, column));
          row = row_of(next);
          column = column_of(next);
          break;
        }
        default:  // carriage return
          column = left;
          break;
      }
    }
    run.first = i + 1;
    run.cell = cell_pos(row, column);
  }
  run.end = count;
  write_run(target, buffer, run);

  const CellPos position = cell_pos(row, column);
  machine::write_word(bios_data_segment, bios_page0_cursor, position);
  set_hardware_cursor(target, position);
}

}  // namespace kwcrt
