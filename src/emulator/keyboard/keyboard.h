// The keyboard BIOS as the rest of the machine reaches it: interrupt 16h, the buffer of BIOS words,
// the idle interrupt, and the key source the host attached.
#ifndef QUORVEL_EMULATOR_KEYBOARD_KEYBOARD_H
#define QUORVEL_EMULATOR_KEYBOARD_KEYBOARD_H

#include <cstdint>

#include "emulator/core/machine_terms.h"
#include "machine/machine.h"

namespace emulator {

struct KeyboardState {
  // Attached by the host; kept when the machine is reset.
  KeySource* key_source = nullptr;
};

extern KeyboardState keyboard_state;

}  // namespace emulator

namespace emulator::keyboard_bios {

// Interrupt 16h.
void request(machine::Registers& r);
// Program-load state: empty buffer, shift flags clear.
void reset();
// Puts a BIOS word at the end of the buffer; false (and the word is dropped) when it is full.
bool store(std::uint16_t word);
// A user's key event as the keyboard takes it (a full buffer of 15 keys drops a key, as the BIOS
// does): Ins toggles the insert flag, Ctrl-Break clears the buffer, flags the break and raises
// interrupt 1Bh.
void type(const KeyEvent& event);
void clear();
int keys_waiting();
// The word at the buffer's head, and taking it out; only while keys_waiting() > 0.
std::uint16_t front();
void remove_front();
// Interrupt 28h: lets the key source wait while the buffer is empty.
void idle();

}  // namespace emulator::keyboard_bios

#endif
