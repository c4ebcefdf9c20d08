// DOS's look for Ctrl-Break at its requests: which requests look, with BREAK ON and OFF, and what
// a flagged break leads to with and without a program handler on interrupt 23h.
#include <gtest/gtest.h>

#include <cstdint>

#include "emulator/emulator.h"
#include "emulator/test_machine.h"
#include "emulator/testing/testing.h"
#include "machine/machine.h"

namespace emulator {
namespace {

using namespace emulator::testing;

int ctrl_c_calls = 0;
void count_ctrl_c(machine::Registers&) {
  ++ctrl_c_calls;
}

void fresh_machine_with_break(bool break_on) {
  Config config;
  config.break_on = break_on;
  fresh_machine(config);
  const machine::FarPointer handler = machine::handler_vector(count_ctrl_c);
  machine::Registers r{};
  r.ax = 0x2523;
  r.ds = handler.segment;
  r.ds_given = true;
  r.dx = handler.offset;
  machine::call_interrupt(0x21, r);
  ctrl_c_calls = 0;
}

std::uint8_t break_flag() {
  return machine::read_byte(0x40, 0x71);
}

TEST(DosBreakCheck, WhichRequestsTakeAFlaggedBreak) {
  struct Row {
    std::uint8_t function;
    bool break_on;
    bool takes_it;
  };
  const Row rows[] = {
      {0x19, true, true},   {0x3D, true, true},  {0x0B, true, true},
      {0x25, true, false},  {0x35, true, false}, {0x19, false, false},
      {0x3D, false, false}, {0x0B, false, true}, {0x25, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << "AH=" << int(row.function) << " BREAK "
                                      << (row.break_on ? "ON" : "OFF"));
    fresh_machine_with_break(row.break_on);
    machine::write_byte(0x40, 0x71, 0x80);
    machine::Registers r{};
    r.ah = row.function;
    r.al = 0x60;  // a vector nobody uses, for 25h and 35h
    machine::call_interrupt(0x21, r);
    EXPECT_EQ(ctrl_c_calls, row.takes_it ? 1 : 0);
    EXPECT_EQ(break_flag(), row.takes_it ? 0x00 : 0x80);
  }
}

TEST(DosBreakCheck, NothingHappensWithoutAFlaggedBreak) {
  fresh_machine_with_break(true);
  machine::Registers r{};
  r.ah = 0x19;
  machine::call_interrupt(0x21, r);
  EXPECT_EQ(ctrl_c_calls, 0);
}

TEST(DosBreakCheck, TheBreakKeyFlagsItForDos) {
  fresh_machine_with_break(true);
  pc().type(keys::ctrl_break);
  EXPECT_EQ(break_flag(), 0x80);
  machine::Registers r{};
  r.ah = 0x19;
  machine::call_interrupt(0x21, r);
  EXPECT_EQ(ctrl_c_calls, 1);
  EXPECT_EQ(pc().screen().row_text(0).substr(0, 3), "^C ");  // DOS's echo, handler or not
  machine::call_interrupt(0x21, r);
  EXPECT_EQ(ctrl_c_calls, 1);  // taken once
  EXPECT_EQ(pc().screen().row_text(1).substr(0, 2), "  ");
}

TEST(DosBreakCheckDeathTest, WithoutAProgramHandlerDosEndsTheProgramWithExitCode0) {
  EXPECT_EXIT(
      {
        fresh_machine();
        machine::write_byte(0x40, 0x71, 0x80);
        machine::Registers r{};
        r.ax = 0x4CFF;  // the program's own end comes too late: DOS ends it first
        machine::call_interrupt(0x21, r);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DosBreakCheck, DosEchoesTheBreakBeforeEndingTheProgram) {
  fresh_machine();
  machine::write_byte(0x40, 0x71, 0x80);
  int ended_with = -1;
  emulator::testing::program_end_hook() = [&](std::uint8_t code) {
    ended_with = code;
    throw code;  // leave the request without ending the test process
  };
  machine::Registers r{};
  r.ah = 0x19;
  EXPECT_THROW(machine::call_interrupt(0x21, r), std::uint8_t);
  emulator::testing::program_end_hook() = nullptr;
  EXPECT_EQ(ended_with, 0);
  EXPECT_EQ(pc().screen().row_text(0).substr(0, 2), "^C");
  EXPECT_EQ(pc().screen().cursor_row, 1);
}

}  // namespace
}  // namespace emulator
