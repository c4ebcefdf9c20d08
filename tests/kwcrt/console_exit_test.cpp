// The console's exit step runs at every end of the program: the cursor shape and the
// print-screen vector are given back, whatever ends the program.
#include <gtest/gtest.h>

#include <cstdio>

#include "emulator/emulator.h"
#include "emulator/testing/testing.h"
#include "kwcrt/console_start.h"
#include "kwcrt/console_state.h"
#include "kwcrt/console_test_support.h"
#include "kwcrt/keyboard.h"
#include "machine/machine.h"
#include "runtime/program.h"

namespace kwcrt {
namespace {

// Each case runs in a child process: start_and_spoil prepares the console, the case ends the
// program, and report_restores then prints the cursor shape and vector state to stderr.
// EXPECT_EXIT matches that line and the exit code, so the child's output is the only channel back
// to the test.
constexpr CursorShape startup_shape = 0x0B0C;

struct VectorAtStart {
  uint16_t offset;
  uint16_t segment;
};
VectorAtStart print_screen_at_start{};

VectorAtStart print_screen_vector() {
  return {machine::read_word(0, 0x05 * 4), machine::read_word(0, 0x05 * 4 + 2)};
}

CursorShape cursor_shape() {
  machine::Registers r{};
  r.ah = 0x03;
  machine::call_interrupt(0x10, r);
  return r.cx;
}

void set_cursor_shape(CursorShape shape) {
  machine::Registers r{};
  r.ah = 0x01;
  r.cx = shape;
  machine::call_interrupt(0x10, r);
}

void report_restores(std::uint8_t) {
  const VectorAtStart now = print_screen_vector();
  const bool restored =
      now.offset == print_screen_at_start.offset && now.segment == print_screen_at_start.segment;
  std::fprintf(stderr, "shape %04X vector %s\n", cursor_shape(),
               restored ? "restored" : "not restored");
}

// Starts the console with a known cursor shape, then spoils both things the exit step restores.
void start_and_spoil() {
  test_support::fresh_machine();
  // The shape must be set and the vector read before console_start, which records the first and
  // replaces the second.
  set_cursor_shape(startup_shape);
  print_screen_at_start = print_screen_vector();
  console_start();
  const VectorAtStart swapped = print_screen_vector();
  if (swapped.offset == print_screen_at_start.offset &&
      swapped.segment == print_screen_at_start.segment) {
    // This extra line comes before the report, so the pattern anchored at the start no longer
    // matches and the test fails.
    std::fprintf(stderr, "the alternate print-screen routine did not change the vector\n");
  }
  set_cursor_shape(0x2000);
  emulator::testing::program_end_hook() = report_restores;
}

struct EndCase {
  const char* name;
  void (*end)();
  int exit_code;
};

// Both Ctrl-Break rows queue the key first. The read or the write then notices it and ends the
// program with code 255.
const EndCase ends[] = {
    {"normal end", [] { runtime::end_program(0); }, 0},
    {"end on break", [] { end_program_on_break(); }, 255},
    {"Ctrl-Break at a key read",
     [] {
       emulator::pc().type(emulator::keys::ctrl_break);
       read_key();
     },
     255},
    {"Ctrl-Break at console output",
     [] {
       emulator::pc().type(emulator::keys::ctrl_break);
       (void)runtime::write(runtime::output, "x");
     },
     255},
};

TEST(ConsoleExitDeathTest, RestoresCursorShapeAndPrintScreenVectorAtEveryEnd) {
  for (const EndCase& row : ends) {
    EXPECT_EXIT(
        {
          start_and_spoil();
          row.end();
        },
        ::testing::ExitedWithCode(row.exit_code), "^shape 0B0C vector restored\n$")
        << row.name;
  }
}

// The switches are cleared after console_start and still count, because the exit step looks at
// them when it runs. The report then shows the spoiled shape 2000h.
TEST(ConsoleExitDeathTest, SettingsCanKeepBothAsTheyAre) {
  EXPECT_EXIT(
      {
        start_and_spoil();
        console.restore_cursor_shape_at_exit = 0;
        console.restore_print_screen_at_exit = 0;
        runtime::end_program(0);
      },
      ::testing::ExitedWithCode(0), "^shape 2000 vector not restored\n$");
}

}  // namespace
}  // namespace kwcrt
