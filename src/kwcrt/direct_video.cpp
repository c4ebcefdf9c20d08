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

uint16_t screen_columns() {
  return machine::read_byte(bios_data_segment, bios_screen_columns);
}

uint16_t crtc_index_port() {
  return machine::read_word(bios_data_segment, bios_crtc_index_port);
}

uint16_t cell_offset(CellPos cell) {
  return static_cast<uint16_t>(row_of(cell) * screen_columns() + column_of(cell));
}

// Back-to-back writes to the CRT controller may come too fast for older adapters; a read of the
// status port is a harmless bus cycle in between.
void io_delay(uint16_t index_port) {
  (void)machine::port_in(index_port + crtc_status_offset);
}

void set_hardware_cursor(CellPos cell) {
  const uint16_t offset = cell_offset(cell);
  const uint16_t index_port = crtc_index_port();
  machine::port_out(index_port, crtc_cursor_high);
  io_delay(index_port);
  machine::port_out(index_port + 1, static_cast<uint8_t>(offset >> 8));
  io_delay(index_port);
  machine::port_out(index_port, crtc_cursor_low);
  io_delay(index_port);
  machine::port_out(index_port + 1, static_cast<uint8_t>(offset));
}

}  // namespace

void write_run_to_video(const uint8_t* buffer, const Run& run) {
  const uint16_t segment = current_video_mode() == monochrome_text_mode ? monochrome_video_segment
                                                                        : colour_video_segment;
  uint16_t address = static_cast<uint16_t>(2 * cell_offset(run.cell));
  const uint16_t attribute = static_cast<uint16_t>(console.text_attribute << 8);
  const bool wait = console.retrace_wait;
  const uint16_t status_port = crtc_index_port() + crtc_status_offset;
  for (uint16_t i = run.first; i < run.end; ++i, address += 2) {
    const uint16_t cell = attribute | buffer[i];
    if (!wait) {
      machine::write_word(segment, address, cell);
      continue;
    }
    // Wait for the end of a retrace already under way, then for the start of the next one, so
    // that the store falls early in a retrace; interrupts stay off only for that short stretch.
    while (machine::port_in(status_port) & status_retrace) {
    }
    machine::disable_interrupts();
    while (!(machine::port_in(status_port) & status_retrace)) {
    }
    machine::write_word(segment, address, cell);
    machine::enable_interrupts();
  }
}

void write_block_direct(const uint8_t* buffer, uint16_t count) {
  const uint8_t left = column_of(console.window_top_left);
  const uint8_t right = column_of(console.window_bottom_right);
  CellPos position = machine::read_word(bios_data_segment, bios_page0_cursor);
  Run run = {0, 0, position};

  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t ch = buffer[i];
    uint8_t row = row_of(position);
    uint8_t column = column_of(position);
    run.end = i;
    switch (ch) {
      case control::bell:
        write_run_to_video(buffer, run);
        sound_bell();
        break;
      case control::backspace:
        write_run_to_video(buffer, run);
        if (column != left) --column;
        position = cell_pos(row, column);
        break;
      case control::line_feed:
        write_run_to_video(buffer, run);
        position = next_line(position);
        break;
      case control::carriage_return:
        write_run_to_video(buffer, run);
        position = cell_pos(row, left);
        break;
      default:
        if (column + 1u <= right) {
          position = cell_pos(row, static_cast<uint8_t>(column + 1));
          continue;  // the character stays in the run
        }
        run.end = i + 1;
        write_run_to_video(buffer, run);
        position = cell_pos(row_of(next_line(position)), left);
        break;
    }
    run.first = i + 1;
    run.cell = position;
  }
  run.end = count;
  write_run_to_video(buffer, run);

  machine::write_word(bios_data_segment, bios_page0_cursor, position);
  set_hardware_cursor(position);
}

}  // namespace kwcrt
