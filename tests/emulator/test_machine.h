// Helpers for the emulator's tests: a freshly reset machine and interrupt calls by value.
#ifndef QUORVEL_EMULATOR_TEST_MACHINE_H
#define QUORVEL_EMULATOR_TEST_MACHINE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "machine/machine.h"

namespace emulator::testing {

inline Config config_with(Adapter adapter, bool enhanced_keyboard = true,
                          std::uint8_t video_mode = 3) {
  Config config;
  config.adapter = adapter;
  config.enhanced_keyboard = enhanced_keyboard;
  config.video_mode = video_mode;
  return config;
}

inline void fresh_machine(const Config& config = Config{}) {
  pc().set_key_source(nullptr);
  pc().set_display(nullptr);
  pc().reset(config);
}

inline machine::Registers with_ax(std::uint16_t ax) {
  machine::Registers r{};
  r.ax = ax;
  return r;
}

inline machine::Registers call(std::uint8_t number, machine::Registers r) {
  machine::call_interrupt(number, r);
  return r;
}

inline machine::Registers video(machine::Registers r) {
  return call(0x10, r);
}
inline machine::Registers keyboard(std::uint16_t ax) {
  return call(0x16, with_ax(ax));
}

inline void set_cursor(std::uint8_t row, std::uint8_t column) {
  machine::Registers r = with_ax(0x0200);
  r.dh = row;
  r.dl = column;
  video(r);
}

// Writes `c` with `attribute` at (row, column) through video memory.
inline void put_cell(int row, int column, std::uint8_t c, std::uint8_t attribute) {
  const auto offset = static_cast<std::uint16_t>(2 * (row * 80 + column));
  machine::write_byte(0xB800, offset, c);
  machine::write_byte(0xB800, static_cast<std::uint16_t>(offset + 1), attribute);
}

// Key events as text ("0:1C0D 2:0000 "), for comparing and printing in assertions.
inline std::string describe(const std::vector<KeyEvent>& events) {
  std::string out;
  char buffer[16];
  for (const KeyEvent& e : events) {
    std::snprintf(buffer, sizeof buffer, "%d:%04X ", static_cast<int>(e.kind), e.bios_word);
    out += buffer;
  }
  return out;
}

}  // namespace emulator::testing

#endif
