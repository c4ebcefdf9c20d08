// The BIOS keyboard buffer, kept where the BIOS keeps it: a ring of 16 words in the BIOS data
// area with head and tail pointers, one word always free, so 15 keys fit. Pc::type plays the
// part of the keyboard interrupt that fills it.
#include <cstdint>

#include "emulator/core/bios_data.h"
#include "emulator/core/internal.h"
#include "emulator/keyboard/keyboard.h"
#include "machine/machine.h"

namespace emulator {
namespace keyboard_bios {
namespace {

std::uint16_t bda_word(std::uint16_t offset) {
  return machine::read_word(bios::data_segment, offset);
}

std::uint16_t advance(std::uint16_t pointer) {
  pointer = static_cast<std::uint16_t>(pointer + 2);
  return pointer >= bda_word(bios::key_buffer_end_pointer)
             ? bda_word(bios::key_buffer_start_pointer)
             : pointer;
}

}  // namespace

void reset() {
  machine::write_word(bios::data_segment, bios::key_buffer_start_pointer, bios::key_buffer_first);
  machine::write_word(bios::data_segment, bios::key_buffer_end_pointer, bios::key_buffer_end);
  clear();
  machine::write_byte(bios::data_segment, bios::shift_flags, 0);
  machine::write_byte(bios::data_segment, bios::shift_flags_2, 0);
  machine::write_byte(bios::data_segment, bios::keyboard_status_3,
                      machine_state.config.enhanced_keyboard ? 0x10 : 0);
}

void clear() {
  machine::write_word(bios::data_segment, bios::key_buffer_head, bios::key_buffer_first);
  machine::write_word(bios::data_segment, bios::key_buffer_tail, bios::key_buffer_first);
}

bool store(std::uint16_t word) {
  const std::uint16_t tail = bda_word(bios::key_buffer_tail);
  const std::uint16_t next = advance(tail);
  if (next == bda_word(bios::key_buffer_head)) return false;
  machine::write_word(bios::data_segment, tail, word);
  machine::write_word(bios::data_segment, bios::key_buffer_tail, next);
  return true;
}

int keys_waiting() {
  const int head = bda_word(bios::key_buffer_head);
  const int tail = bda_word(bios::key_buffer_tail);
  const int size =
      bda_word(bios::key_buffer_end_pointer) - bda_word(bios::key_buffer_start_pointer);
  return (tail - head + size) % size / 2;
}

std::uint16_t front() {
  return machine::read_word(bios::data_segment, bda_word(bios::key_buffer_head));
}

void remove_front() {
  machine::write_word(bios::data_segment, bios::key_buffer_head,
                      advance(bda_word(bios::key_buffer_head)));
}

void type(const KeyEvent& event) {
  constexpr std::uint16_t numpad_insert = 0x5200;
  switch (event.kind) {
    case KeyEvent::Kind::key:
      keyboard_bios::store(event.bios_word);
      break;
    case KeyEvent::Kind::insert: {
      const std::uint8_t flags = machine::read_byte(bios::data_segment, bios::shift_flags);
      machine::write_byte(bios::data_segment, bios::shift_flags, flags ^ bios::insert_active);
      keyboard_bios::store(event.bios_word != 0 ? event.bios_word : numpad_insert);
      break;
    }
    case KeyEvent::Kind::ctrl_break: {
      // As the BIOS does it: keys typed ahead are lost, the break flag is set, interrupt 1Bh
      // runs, and the break code 0000h takes the buffer's first place.
      keyboard_bios::clear();
      machine::write_byte(bios::data_segment, bios::break_flag, 0x80);
      machine::Registers r{};
      raise_interrupt(0x1B, r);
      keyboard_bios::store(0x0000);
      break;
    }
  }
}

}  // namespace keyboard_bios

}  // namespace emulator
