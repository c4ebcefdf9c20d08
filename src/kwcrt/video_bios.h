// The video BIOS (interrupt 10h) as the console uses it, and the BIOS data-area fields it reads.
#ifndef QUORVEL_KWCRT_VIDEO_BIOS_H
#define QUORVEL_KWCRT_VIDEO_BIOS_H

#include <stdint.h>

#include "kwcrt/console_state.h"
#include "machine/machine.h"

namespace kwcrt {

constexpr uint8_t video_interrupt = 0x10;

// BIOS data area fields.
constexpr uint16_t bios_data_segment = 0x0040;
constexpr uint16_t bios_shift_flags = 0x0017;
constexpr uint16_t bios_key_buffer_head = 0x001A;
constexpr uint16_t bios_key_buffer_tail = 0x001C;
constexpr uint16_t bios_video_mode = 0x0049;
constexpr uint16_t bios_screen_columns = 0x004A;
constexpr uint16_t bios_page0_cursor = 0x0050;
constexpr uint16_t bios_active_page = 0x0062;
constexpr uint16_t bios_break_flag = 0x0071;  // bit 7: Ctrl-Break was pressed
constexpr uint16_t bios_crtc_index_port = 0x0063;
constexpr uint16_t bios_ega_control = 0x0087;

// Issues interrupt 10h. Some video BIOSes destroy SI, DI, BP or ES on the way; callers count on
// them being kept, so they are given back as they went in.
void video_bios_call(machine::Registers& r);

// Page 0's cursor through the BIOS (AH = 03h / 02h), whatever page is active.
CellPos read_bios_cursor();
void set_bios_cursor(CellPos position);

// Scrolls the rectangle up by `lines` (0 blanks it all); the blanked cells get the current text
// attribute.
void scroll_up(uint8_t lines, CellPos top_left, CellPos bottom_right);

// The teletype service's bell: sounds, writes nothing, leaves the cursor.
void sound_bell();

// The current video mode as the BIOS data area holds it.
uint8_t current_video_mode();

}  // namespace kwcrt

#endif
