// Where the BIOS keeps its variables: offsets in the BIOS data area (segment 0040h) and the
// fixed addresses of the ROM and the video memory.
#ifndef QUORVEL_EMULATOR_BIOS_DATA_H
#define QUORVEL_EMULATOR_BIOS_DATA_H

#include <cstdint>

namespace emulator::bios {

constexpr std::uint16_t data_segment = 0x0040;
constexpr std::uint16_t rom_segment = 0xF000;
constexpr std::uint16_t video_rom_segment = 0xC000;
constexpr std::uint16_t colour_video_segment = 0xB800;
constexpr std::uint16_t mono_video_segment = 0xB000;

// BIOS data area offsets.
constexpr std::uint16_t equipment = 0x0010;
constexpr std::uint16_t memory_kib = 0x0013;
constexpr std::uint16_t shift_flags = 0x0017;
constexpr std::uint16_t shift_flags_2 = 0x0018;
constexpr std::uint16_t key_buffer_head = 0x001A;
constexpr std::uint16_t key_buffer_tail = 0x001C;
constexpr std::uint16_t key_buffer_first = 0x001E;  // 16 words, one always kept free
constexpr std::uint16_t key_buffer_end = 0x003E;
constexpr std::uint16_t video_mode = 0x0049;
constexpr std::uint16_t columns = 0x004A;
constexpr std::uint16_t page_size = 0x004C;
constexpr std::uint16_t page_start = 0x004E;
constexpr std::uint16_t cursor_positions = 0x0050;  // one word per page: row high, column low
constexpr std::uint16_t cursor_shape = 0x0060;
constexpr std::uint16_t active_page = 0x0062;
constexpr std::uint16_t crtc_port = 0x0063;
constexpr std::uint16_t break_flag = 0x0071;
constexpr std::uint16_t last_row = 0x0084;
constexpr std::uint16_t character_height = 0x0085;
constexpr std::uint16_t video_control = 0x0087;  // EGA/VGA; bit 7: the last mode set kept memory
constexpr std::uint16_t key_buffer_start_pointer = 0x0080;
constexpr std::uint16_t key_buffer_end_pointer = 0x0082;
constexpr std::uint16_t keyboard_status_3 = 0x0096;  // bit 4: an enhanced keyboard is attached

// ROM addresses.
constexpr std::uint16_t machine_id = 0xFFFE;
constexpr std::uint16_t default_handler = 0xFF53;         // an IRET, where unused vectors point
constexpr std::uint16_t alternate_print_screen = 0x0180;  // in the video ROM

// Shift flag bits (0017h).
constexpr std::uint8_t insert_active = 0x80;

}  // namespace emulator::bios

#endif
