// The video BIOS's services, grouped as the interrupt 10h list groups them. video_bios.cpp
// dispatches to them on AH.
#ifndef QUORVEL_EMULATOR_VIDEO_VIDEO_H
#define QUORVEL_EMULATOR_VIDEO_VIDEO_H

#include <cstdint>

#include "emulator/core/machine_terms.h"
#include "machine/machine.h"

namespace emulator::video_bios {

// What the display shows now: page 0 of the current text mode, and the hardware cursor.
Screen current_screen();

// Interrupt 10h.
void request(machine::Registers& r);
// Mode set as AH=00h does it: mode number, bit 7 keeps the video memory.
void set_mode(std::uint8_t mode);
bool is_text_mode(std::uint8_t mode);
std::uint16_t segment_for_mode(std::uint8_t mode);

// One display page of the current text mode.
struct TextPage {
  std::uint16_t segment;
  std::uint16_t start;  // byte offset of the page's first cell
  int rows;
  int columns;
};

TextPage text_page(std::uint8_t page);
std::uint8_t active_page();
// Page `page`'s cursor: row high, column low.
std::uint16_t cursor(std::uint8_t page);
void set_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);
void set_cursor_shape(std::uint16_t shape);

// Text services (video_text.cpp).
void get_cursor(machine::Registers& r);   // AH=03h
void scroll_up(machine::Registers& r);    // AH=06h
void scroll_down(machine::Registers& r);  // AH=07h
void read_cell(machine::Registers& r);    // AH=08h
void write_cells(machine::Registers& r);  // AH=09h
void teletype(machine::Registers& r);     // AH=0Eh

// Mode services (video_mode.cpp).
void get_mode(machine::Registers& r);          // AH=0Fh
void character_set(machine::Registers& r);     // AH=11h
void alternate_select(machine::Registers& r);  // AH=12h
void vesa(machine::Registers& r);              // AH=4Fh

}  // namespace emulator::video_bios

#endif
