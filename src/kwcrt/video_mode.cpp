// Finding out the display's size and switching video modes.
#include "kwcrt/console_state.h"
#include "kwcrt/video_bios.h"

namespace kwcrt {

namespace {

// Index of the last screen row from the character-set information service; 0 when the BIOS
// (older than EGA) does not know the service and leaves DL alone.
uint8_t reported_last_row() {
  machine::Registers r{};
  r.ax = 0x1130;
  r.bh = 0x00;
  r.dl = 0;
  video_bios_call(r);
  return r.dl;
}

constexpr uint8_t cursor_emulation_bit = 0x01;

}  // namespace

void detect_video() {
  machine::Registers r{};
  r.ah = 0x0F;
  video_bios_call(r);
  const uint8_t mode = r.al;
  const uint8_t columns = r.ah;

  uint8_t last_row = reported_last_row();
  if (last_row == 0) {
    last_row = 24;
    // Only the CGA's colour text modes show snow when video memory is written during display.
    console.retrace_wait = mode <= 3;
  } else {
    console.retrace_wait = 0;
  }
  console.use_video_memory = 1;
  console.window_top_left = cell_pos(0, 0);
  console.window_bottom_right = cell_pos(last_row, static_cast<uint8_t>(columns - 1));
}

void set_video_mode(uint16_t mode) {
  const uint8_t mode_number = static_cast<uint8_t>(mode);
  const uint8_t control = machine::read_byte(bios_data_segment, bios_ega_control);
  machine::write_byte(bios_data_segment, bios_ega_control,
                      static_cast<uint8_t>(control & ~cursor_emulation_bit));

  machine::Registers r{};
  if (mode & mode_vesa) {
    r.ax = 0x4F02;
    r.bx = static_cast<uint16_t>(0x0100 + mode_number);
  } else {
    r.ah = 0x00;
    r.al = mode_number;
  }
  video_bios_call(r);

  if (mode & mode_font_8x8) {
    machine::Registers font{};
    font.ax = 0x1112;
    font.bl = 0x00;
    video_bios_call(font);
    if (reported_last_row() > 25) {
      // With more than 25 rows the BIOS's cursor emulation would turn the cursor into a block
      // of the 8-line font; switch it off and give the cursor the lines 6 to 0 directly.
      const uint8_t now = machine::read_byte(bios_data_segment, bios_ega_control);
      machine::write_byte(bios_data_segment, bios_ega_control,
                          static_cast<uint8_t>(now | cursor_emulation_bit));
      machine::Registers shape{};
      shape.ah = 0x01;
      shape.al = current_video_mode();
      shape.cx = 0x0600;
      video_bios_call(shape);
    }
  }

  detect_video();
  if (mode & mode_extra_row) {
    console.window_bottom_right =
        cell_pos(static_cast<uint8_t>(row_of(console.window_bottom_right) + 1),
                 column_of(console.window_bottom_right));
  }
  console.text_attribute = console.startup_attribute;
}

}  // namespace kwcrt
