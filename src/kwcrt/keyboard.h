// The keyboard: keys as 16-bit KeyCodes or as characters, the Ctrl-Break check, Insert state.
#ifndef QUORVEL_KWCRT_KEYBOARD_H
#define QUORVEL_KWCRT_KEYBOARD_H

#include <stdint.h>

#include "machine/machine.h"

namespace kwcrt {

// A character in the low byte with high byte 0, or a scan code in the high byte with low byte 0
// for an extended key.
using KeyCode = uint16_t;

namespace keys {
constexpr KeyCode backspace = 0x0008;
constexpr KeyCode tab = 0x0009;
constexpr KeyCode enter = 0x000D;
constexpr KeyCode escape = 0x001B;
constexpr KeyCode ctrl_p = 0x0010;
constexpr KeyCode ctrl_q = 0x0011;
constexpr KeyCode home = 0x4700;
constexpr KeyCode page_up = 0x4900;
constexpr KeyCode left = 0x4B00;
constexpr KeyCode right = 0x4D00;
constexpr KeyCode end = 0x4F00;
constexpr KeyCode page_down = 0x5100;
constexpr KeyCode insert = 0x5200;
constexpr KeyCode del = 0x5300;
constexpr KeyCode ctrl_left = 0x7300;
constexpr KeyCode ctrl_right = 0x7400;
}  // namespace keys

constexpr uint8_t keyboard_interrupt = 0x16;

KeyCode read_key();
uint8_t read_char();
void check_break();
void break_interrupt_handler(machine::Registers& r);
bool insert_mode_on();

}  // namespace kwcrt

#endif
