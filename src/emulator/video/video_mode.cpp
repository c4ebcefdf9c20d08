// Video modes and what the adapter reports about them: mode set (AH=00h), mode query (AH=0Fh),
// the character sets (AH=11h), the EGA/VGA alternate functions (AH=12h) and VESA (AH=4Fh).
#include <cstdint>

#include "emulator/core/bios_data.h"
#include "emulator/core/internal.h"
#include "emulator/video/crtc.h"
#include "emulator/video/video.h"
#include "emulator/video/video_state.h"
#include "machine/machine.h"

namespace emulator::video_bios {
namespace {

using machine::read_byte;
using machine::read_word;
using machine::write_byte;
using machine::write_word;

struct ModeInfo {
  bool text;
  std::uint8_t columns;
  std::uint16_t segment;
};

ModeInfo mode_info(std::uint8_t mode) {
  switch (mode) {
    case 0x00:
    case 0x01:
      return {true, 40, bios::colour_video_segment};
    case 0x02:
    case 0x03:
      return {true, 80, bios::colour_video_segment};
    case monochrome_text_mode:
      return {true, 80, bios::mono_video_segment};
    case 0x04:
    case 0x05:
    case 0x0D:
    case 0x13:
      return {false, 40, bios::colour_video_segment};
    default:
      return {false, 80, bios::colour_video_segment};
  }
}

constexpr std::uint32_t text_memory_bytes = 0x8000;
constexpr std::uint16_t colour_cursor = 0x0607;
constexpr std::uint16_t mono_cursor = 0x0B0C;

Adapter adapter() {
  return machine_state.config.adapter;
}
bool ega_or_vga() {
  return adapter() != Adapter::cga;
}

std::uint8_t bda_byte(std::uint16_t offset) {
  return read_byte(bios::data_segment, offset);
}
void set_bda_byte(std::uint16_t offset, std::uint8_t value) {
  write_byte(bios::data_segment, offset, value);
}

int scan_lines() {
  return adapter() == Adapter::vga ? video_state.vga_scan_lines : 350;
}

std::uint8_t native_character_height() {
  switch (adapter()) {
    case Adapter::vga:
      return scan_lines() == 400 ? 16 : scan_lines() == 350 ? 14 : 8;
    case Adapter::ega:
      return 14;
    case Adapter::cga:
      break;
  }
  return 8;
}

// Text rows the adapter shows with characters `height` lines high.
int rows_for_height(std::uint8_t height) {
  return scan_lines() / height;
}

// Bytes of one display page, rounded as the BIOS rounds it (80x25 gives 1000h, 40x25 800h).
std::uint16_t page_bytes(int rows, int columns) {
  const int bytes = rows * columns * 2;
  return static_cast<std::uint16_t>((bytes + 0x7FF) / 0x800 * 0x800);
}

void set_rows(int rows, std::uint8_t height) {
  set_bda_byte(bios::last_row, static_cast<std::uint8_t>(rows - 1));
  set_bda_byte(bios::character_height, height);
  write_word(bios::data_segment, bios::page_size, page_bytes(rows, bda_byte(bios::columns)));
}

void clear_video_memory(const ModeInfo& info) {
  if (info.text) {
    for (std::uint32_t offset = 0; offset < text_memory_bytes; offset += 2) {
      write_word(info.segment, static_cast<std::uint16_t>(offset), 0x0720);
    }
    return;
  }
  for (std::uint32_t offset = 0; offset < 0x10000; ++offset) {
    write_byte(0xA000, static_cast<std::uint16_t>(offset), 0);
  }
  for (std::uint32_t offset = 0; offset < text_memory_bytes; ++offset) {
    write_byte(bios::colour_video_segment, static_cast<std::uint16_t>(offset), 0);
  }
}

// AL = 11h, 12h, 14h: load a ROM font and recalculate the rows.
void load_rom_font(std::uint8_t height) {
  if (!ega_or_vga() || !is_text_mode(bda_byte(bios::video_mode))) return;
  if (height == 16 && adapter() != Adapter::vga) return;
  set_rows(rows_for_height(height), height);
}

}  // namespace

bool is_text_mode(std::uint8_t mode) {
  return mode_info(mode & 0x7F).text;
}

std::uint16_t segment_for_mode(std::uint8_t mode) {
  return mode_info(mode & 0x7F).segment;
}

TextPage text_page(std::uint8_t page) {
  const std::uint8_t mode = bda_byte(bios::video_mode);
  return {segment_for_mode(mode),
          static_cast<std::uint16_t>(page * read_word(bios::data_segment, bios::page_size)),
          bda_byte(bios::last_row) + 1, bda_byte(bios::columns)};
}

std::uint8_t active_page() {
  return bda_byte(bios::active_page);
}

void set_mode(std::uint8_t requested) {
  const bool keep_memory = requested & 0x80;
  const std::uint8_t mode = requested & 0x7F;
  const ModeInfo info = mode_info(mode);
  set_bda_byte(bios::video_mode, mode);
  write_word(bios::data_segment, bios::columns, info.columns);
  set_rows(25, native_character_height());
  write_word(bios::data_segment, bios::page_start, 0);
  for (std::uint8_t page = 0; page < 8; ++page) {
    write_word(bios::data_segment, static_cast<std::uint16_t>(bios::cursor_positions + page * 2),
               0);
  }
  set_bda_byte(bios::active_page, 0);
  write_word(bios::data_segment, bios::crtc_port, mode == monochrome_text_mode ? 0x3B4 : 0x3D4);
  if (ega_or_vga()) {
    const std::uint8_t control = bda_byte(bios::video_control);
    set_bda_byte(bios::video_control,
                 static_cast<std::uint8_t>((control & 0x7F) | (keep_memory ? 0x80 : 0)));
  }
  crtc::set(0x0C, 0);  // display start
  crtc::set(0x0D, 0);
  crtc::set_cursor_offset(0);
  set_cursor_shape(mode == monochrome_text_mode ? mono_cursor : colour_cursor);
  if (!keep_memory) clear_video_memory(info);
}

void get_mode(machine::Registers& r) {
  const std::uint8_t kept = ega_or_vga() ? bda_byte(bios::video_control) & 0x80 : 0;
  r.al = static_cast<std::uint8_t>(bda_byte(bios::video_mode) | kept);
  r.ah = bda_byte(bios::columns);
  r.bh = active_page();
}

void character_set(machine::Registers& r) {
  switch (r.al) {
    case 0x11:
      load_rom_font(14);
      break;
    case 0x12:
      load_rom_font(8);
      break;
    case 0x14:
      load_rom_font(16);
      break;
    case 0x30:  // information: character height and the last row, and ES:BP at a ROM font
      if (!ega_or_vga()) break;
      r.cx = bda_byte(bios::character_height);
      r.dl = bda_byte(bios::last_row);
      r.es = bios::video_rom_segment;
      break;
    default:
      break;
  }
}

void alternate_select(machine::Registers& r) {
  if (!ega_or_vga()) return;
  switch (r.bl) {
    case 0x10:  // information: colour or mono, 256 KiB, switch settings
      r.bh = bda_byte(bios::crtc_port) == 0xB4 ? 1 : 0;
      r.bl = 3;
      r.cx = 0x0009;
      break;
    case 0x20:  // the adapter's own print-screen routine, which knows about more than 25 rows
      write_word(0, 0x05 * 4, bios::alternate_print_screen);
      write_word(0, 0x05 * 4 + 2, bios::video_rom_segment);
      break;
    case 0x30: {  // a VGA's scan lines for the text modes set from now on: AL = 0, 1, 2
      constexpr int choices[] = {200, 350, 400};
      if (adapter() != Adapter::vga || r.al > 2) break;
      video_state.vga_scan_lines = choices[r.al];
      r.al = 0x12;  // done
      break;
    }
    default:
      break;
  }
}

// The one VESA mode of this adapter is the text mode 108h, 80 columns by 60 rows; every other
// request fails.
void vesa(machine::Registers& r) {
  constexpr std::uint16_t text_80x60 = 0x0108;
  if (r.al == 0x02 && r.bx == text_80x60 && adapter() == Adapter::vga) {
    set_mode(3);
    set_rows(60, 8);
    r.ax = 0x004F;
    return;
  }
  r.ax = 0x014F;  // the function exists and failed
}

}  // namespace emulator::video_bios
