// Interrupt 16h, the keyboard BIOS (a dispatch on AH), and the DOS idle interrupt 28h, which lets
// the key source wait while nothing is typed.
#include <cstdint>

#include "emulator/core/bios_data.h"
#include "emulator/core/internal.h"
#include "emulator/keyboard/keyboard.h"
#include "machine/machine.h"

namespace emulator {

KeyboardState keyboard_state;

}  // namespace emulator

namespace emulator::keyboard_bios {
namespace {

enum class Functions { standard, enhanced };

bool enhanced_keyboard() {
  return machine_state.config.enhanced_keyboard;
}

// Keys that only an enhanced keyboard has (F11, F12, Ctrl and Alt with the cursor block, ...):
// the standard functions skip them, as an enhanced BIOS does.
bool enhanced_only(std::uint16_t word) {
  const std::uint8_t scan = word >> 8;
  const std::uint8_t character = word & 0xFF;
  if (scan == 0xE0) return false;  // keypad Enter and '/': reported as their main-block keys
  return scan > 0x84 || (character == 0xF0 && scan != 0);
}

// A word as the standard functions report it: the cursor block's E0h becomes the extended
// key's 00h, and the keypad's own Enter and '/' look like those of the main block.
std::uint16_t as_standard(std::uint16_t word) {
  const std::uint8_t scan = word >> 8;
  const std::uint8_t character = word & 0xFF;
  if (scan == 0xE0)
    return character == '/' ? 0x352F : static_cast<std::uint16_t>(0x1C00 | character);
  if (character == 0xE0 && scan != 0) return static_cast<std::uint16_t>(scan << 8);
  return word;
}

bool key_available(Functions functions) {
  if (functions == Functions::standard) {
    while (keys_waiting() > 0 && enhanced_only(front()))
      remove_front();
  }
  return keys_waiting() > 0;
}

std::uint16_t reported(std::uint16_t word, Functions functions) {
  return functions == Functions::standard ? as_standard(word) : word;
}

// AH=00h, 10h: waits for a key and takes it out of the buffer.
void read(machine::Registers& r, Functions functions) {
  while (!key_available(functions)) {
    KeySource* source = keyboard_state.key_source;
    if (source == nullptr) abandon_run("the program waits for a key, and there is no key source");
    source->wait();
  }
  r.ax = reported(front(), functions);
  remove_front();
}

// AH=01h, 11h: ZF set when no key waits; otherwise AX = the key, which stays in the buffer.
void peek(machine::Registers& r, Functions functions) {
  if (!key_available(functions) && keyboard_state.key_source != nullptr)
    keyboard_state.key_source->poll();
  r.zero = !key_available(functions);
  if (!r.zero) r.ax = reported(front(), functions);
}

std::uint8_t shift_flags() {
  return machine::read_byte(bios::data_segment, bios::shift_flags);
}

// AH=12h: AL the shift flags, AH which of the shift keys are held down.
void extended_shift_flags(machine::Registers& r) {
  const std::uint8_t held = machine::read_byte(bios::data_segment, bios::shift_flags_2);
  const std::uint8_t right = machine::read_byte(bios::data_segment, bios::keyboard_status_3);
  r.al = shift_flags();
  r.ah = static_cast<std::uint8_t>((held & 0x73) | (right & 0x0C) | (held & 0x04) << 5);
}

// AH=05h: CH scan code, CL character into the buffer; AL = 1 when it is full.
void store_key(machine::Registers& r) {
  r.al = store(r.cx) ? 0 : 1;
}

}  // namespace

void request(machine::Registers& r) {
  const bool enhanced = enhanced_keyboard();
  switch (r.ah) {
    case 0x00:
      read(r, Functions::standard);
      break;
    case 0x01:
      peek(r, Functions::standard);
      break;
    case 0x02:
      r.al = shift_flags();
      break;
    case 0x05:
      if (enhanced) store_key(r);
      break;
    case 0x10:
      if (enhanced) read(r, Functions::enhanced);
      break;
    case 0x11:
      if (enhanced) peek(r, Functions::enhanced);
      break;
    case 0x12:
      if (enhanced) extended_shift_flags(r);
      break;
    default:
      break;  // a BIOS without the function leaves the registers alone
  }
}

void idle() {
  if (keys_waiting() > 0) return;
  KeySource* source = keyboard_state.key_source;
  if (source == nullptr) abandon_run("the program waits for a key, and there is no key source");
  source->wait();
}

}  // namespace emulator::keyboard_bios
