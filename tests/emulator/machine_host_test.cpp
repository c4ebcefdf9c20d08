// The machine interface on the emulated PC: memory, program-load state, ports, interrupts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "emulator/test_machine.h"
#include "emulator/testing/testing.h"
#include "machine/machine.h"

namespace emulator {
namespace {

using namespace emulator::testing;

// Tests the machine interface from the program's side and compares it with what the emulator
// holds: the 1 MiB memory image, the state left by a reset, the ports, the interrupt vectors, the
// end of the program and the display's ticks. A test calls fresh_machine first, usually with a
// Config, then acts through machine:: functions and reads results back through memory, pc() or the
// testing helpers. The machine behind pc() is shared, so a test that skipped the reset would start
// from whatever the test before it left. Tests that end the process run as death tests in a child
// process.
TEST(Memory, SegmentAndOffsetMeetInOneImageThatWrapsAt1MiB) {
  fresh_machine();
  machine::write_byte(0x1234, 0x0005, 0xAB);
  // Both pairs name the same byte: 12340h + 0005h and 10000h + 2345h are 12345h.
  EXPECT_EQ(machine::read_byte(0x1000, 0x2345), 0xAB);
  EXPECT_EQ(emulator::testing::memory()[0x12345], 0xAB);
  machine::write_word(0xFFFF, 0x0010, 0xBEEF);  // linear 100000h: the first bytes again
  EXPECT_EQ(machine::read_word(0, 0), 0xBEEF);
  machine::write_word(0x2000, 0xFFFF, 0x1122);  // the high byte wraps to offset 0
  EXPECT_EQ(machine::read_byte(0x2000, 0xFFFF), 0x22);
  EXPECT_EQ(machine::read_byte(0x2000, 0x0000), 0x11);
}

// Text cells are stored as the words they make, with the same wrap-around: inside a segment, at
// its end (the next cell at offset 0) and at 1 MiB.
TEST(Memory, TextCellsAreTheWordsTheyMakeWhereverTheyLie) {
  const std::uint8_t chars[] = {'1', '2', '3'};
  struct Place {
    std::uint16_t segment, offset;
  };
  // The second place puts its cells at FFFCh, FFFEh and 0000h of the same segment. The third
  // starts at linear FFFFCh, so its last cell lands at linear 0.
  for (const Place place : {Place{0xB800, 0x0F9E}, Place{0x3000, 0xFFFC}, Place{0xFFFF, 0x000C}}) {
    fresh_machine();
    machine::write_cells(place.segment, place.offset, chars, 3, 0x1E);
    for (std::uint16_t i = 0; i < 3; ++i) {
      // The cast to 16 bits makes the expected offset wrap as the write does: FFFCh + 4 becomes 0.
      const auto offset = static_cast<std::uint16_t>(place.offset + 2 * i);
      EXPECT_EQ(machine::read_word(place.segment, offset), 0x1E00 | chars[i])
          << std::hex << place.segment << ":" << offset;
    }
  }
}

TEST(Reset, ProgramLoadState) {
  Config config;
  config.machine_id = 0xF8;
  config.video_mode = 7;
  config.command_tail = " /Q";
  // Leaves a key in the queue before the reset, so the count of 0 below shows that a reset drops
  // it.
  pc().type(keys::enter);
  fresh_machine(config);
  EXPECT_EQ(machine::read_byte(0xF000, 0xFFFE), 0xF8);
  EXPECT_EQ(pc().keys_waiting(), 0);
  EXPECT_EQ(emulator::testing::bell_count(), 0);
  // A vector takes four bytes, offset word first, so its segment is at number * 4 + 2. After a
  // reset these all point into the BIOS segment.
  for (int vector : {0x00, 0x05, 0x1B, 0x24, 0xFF}) {
    EXPECT_EQ(machine::read_word(0, static_cast<std::uint16_t>(vector * 4 + 2)), 0xF000);
  }
  struct Field {
    std::uint16_t offset;
    // Selects the read below: 1 compares a single byte, any other value a word. A neighbouring
    // byte would spoil a comparison made with the wrong width.
    int bytes;
    std::uint16_t value;
  } fields[] = {
      {0x17, 1, 0x00},   {0x49, 1, 0x07}, {0x4A, 2, 80},    {0x50, 2, 0x0000},
      {0x60, 2, 0x0B0C}, {0x62, 1, 0},    {0x63, 2, 0x3B4}, {0x84, 1, 24},
  };
  for (const Field& f : fields) {
    const std::uint16_t value =
        f.bytes == 1 ? machine::read_byte(0x40, f.offset) : machine::read_word(0x40, f.offset);
    EXPECT_EQ(value, f.value) << std::hex << f.offset;
  }
  // Mode 7 keeps its cells at B000h, and 0720h is a blank with attribute 07h.
  EXPECT_EQ(machine::read_word(0xB000, 0), 0x0720);
  const std::uint16_t psp = machine::program_prefix_segment();
  // The length byte counts the three characters of " /Q" but not the carriage return that follows
  // them at 84h.
  EXPECT_EQ(machine::read_byte(psp, 0x80), 3);
  EXPECT_EQ(machine::read_byte(psp, 0x81), ' ');
  EXPECT_EQ(machine::read_byte(psp, 0x83), 'Q');
  EXPECT_EQ(machine::read_byte(psp, 0x84), '\r');
}

// The tail starts at 81h and is cut to 126 characters, which puts the closing carriage return at
// 81h + 126 = FFh, the last byte of the 256-byte prefix. An empty tail still gets its carriage
// return, at 81h.
TEST(Reset, CommandTailInTheProgramPrefix) {
  struct Case {
    std::string tail;
    std::size_t stored;
  } cases[] = {{"", 0}, {" A:", 3}, {std::string(126, 'x'), 126}, {std::string(200, 'y'), 126}};
  for (const Case& c : cases) {
    Config config;
    config.command_tail = c.tail;
    fresh_machine(config);
    const std::uint16_t psp = machine::program_prefix_segment();
    ASSERT_EQ(machine::read_byte(psp, 0x80), c.stored);
    for (std::size_t i = 0; i < c.stored; ++i) {
      EXPECT_EQ(machine::read_byte(psp, static_cast<std::uint16_t>(0x81 + i)), c.tail[i]);
    }
    EXPECT_EQ(machine::read_byte(psp, static_cast<std::uint16_t>(0x81 + c.stored)), '\r');
  }
}

TEST(Reset, ControlByteOnlyOnEgaAndVga) {
  struct Case {
    Adapter adapter;
    bool present;
  } cases[] = {{Adapter::vga, true}, {Adapter::ega, true}, {Adapter::cga, false}};
  for (const Case& c : cases) {
    fresh_machine(config_with(c.adapter));
    // On these machines a value other than zero here is the sign of an EGA or VGA; the exact value
    // is left open.
    EXPECT_EQ(machine::read_byte(0x40, 0x87) != 0, c.present);
  }
}

// Follows 60 readings of each status port. Bits 0 and 3 must agree in every reading, and the
// testing helpers must report the same phase without moving it on.
TEST(Ports, StatusPortShowsDisplayThenRetraceEachSteadyForSeveralReads) {
  for (std::uint16_t port : {0x3DA, 0x3BA}) {
    fresh_machine();
    EXPECT_FALSE(emulator::testing::in_retrace());
    EXPECT_EQ(emulator::testing::retraces_begun(), 0);
    std::vector<int> runs;  // lengths of the stretches of equal readings
    bool previous = false;
    int starts = 0;
    for (int i = 0; i < 60; ++i) {
      const std::uint8_t value = machine::port_in(port);
      const bool retrace = value & 0x01;
      EXPECT_EQ((value & 0x08) != 0, retrace) << "read " << i;
      EXPECT_EQ(emulator::testing::in_retrace(), retrace) << "read " << i;
      EXPECT_EQ(emulator::testing::in_retrace(), retrace) << "asking does not move the beam";
      (void)machine::port_in(0x3D4);
      // Counts the changes from display to retrace, the number retraces_begun must show at each
      // step.
      if (retrace && !previous) ++starts;
      EXPECT_EQ(emulator::testing::retraces_begun(), starts) << "read " << i;
      if (i == 0) {
        EXPECT_FALSE(retrace) << "a reset machine starts in display";
      }
      // The first reading and each change of phase open a new stretch at 0, which the next line
      // raises to 1.
      if (i == 0 || retrace != previous) runs.push_back(0);
      ++runs.back();
      previous = retrace;
    }
    // Eight stretches give several full ones to measure. The loop below leaves out the first and
    // the last, as the last may be cut short by the end of the 60 readings.
    ASSERT_GE(runs.size(), 8u) << "port " << port;
    // No stretch is a single read, so a program that stores and polls again within a retrace
    // still finds it under way.
    for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
      EXPECT_GE(runs[i], 2) << "stretch " << i << " of port " << port;
    }
  }
}

// A register number goes to 3D4h before its value goes to 3D5h. Registers 0Eh and 0Fh are the high
// and low byte of the cursor's cell offset: 0141h is 321, which is row 4, column 1 at 80 columns.
TEST(Ports, CrtcRegistersAndUnknownPorts) {
  fresh_machine();
  machine::port_out(0x3D4, 0x0E);
  machine::port_out(0x3D5, 0x01);
  machine::port_out(0x3D4, 0x0F);
  machine::port_out(0x3D5, 0x41);
  EXPECT_EQ(machine::port_in(0x3D4), 0x0F);
  EXPECT_EQ(machine::port_in(0x3D5), 0x41);
  const Screen screen = pc().screen();
  EXPECT_EQ(screen.cursor_row, 0x141 / 80);
  EXPECT_EQ(screen.cursor_column, 0x141 % 80);
  for (std::uint16_t port : {0x60, 0x61, 0x3C0, 0x378})
    EXPECT_EQ(machine::port_in(port), 0xFF);
}

// A handler receives nothing but the registers, so calls are counted in these globals, which the
// test sets to zero before use.
int calls_a = 0;
int calls_b = 0;
// Changes AL so that the caller can see that a handler's registers come back to it.
void handler_a(machine::Registers& r) {
  ++calls_a;
  r.al = 0x03;
}
void handler_b(machine::Registers&) {
  ++calls_b;
}

// Writes a vector as a real-mode program would, offset first and segment second. For interrupt 24h
// these are the words at 0:0090h and 0:0092h.
void point_vector(std::uint8_t number, machine::FarPointer target) {
  machine::write_word(0, static_cast<std::uint16_t>(number * 4), target.offset);
  machine::write_word(0, static_cast<std::uint16_t>(number * 4 + 2), target.segment);
}

TEST(Interrupts, VectorsReachRegisteredHandlersAndBiosDefaultsDoNothing) {
  fresh_machine();
  calls_a = calls_b = 0;
  const machine::FarPointer a = machine::handler_vector(handler_a);
  const machine::FarPointer b = machine::handler_vector(handler_b);
  // Asking again for a known handler must give the same address, while two different handlers must
  // get different ones.
  const machine::FarPointer a_again = machine::handler_vector(handler_a);
  EXPECT_EQ(a.segment, a_again.segment);
  EXPECT_EQ(a.offset, a_again.offset);
  EXPECT_FALSE(a.segment == b.segment && a.offset == b.offset);
  point_vector(0x24, a);
  point_vector(0x23, b);
  machine::Registers r = with_ax(0x0000);
  machine::call_interrupt(0x24, r);
  EXPECT_EQ(r.al, 0x03);
  EXPECT_EQ(calls_a, 1);
  machine::call_interrupt(0x23, r);
  EXPECT_EQ(calls_b, 1);
  machine::Registers untouched = with_ax(0x1234);
  machine::call_interrupt(0x1C, untouched);  // still the BIOS default
  EXPECT_EQ(untouched.ax, 0x1234);
  // Still two calls in all, so interrupt 1Ch reached neither handler.
  EXPECT_EQ(calls_a + calls_b, 2);
}

// Each lambda is a separate function, so the fifth registration finds no slot left and the child
// process exits with 125 and the expected message.
TEST(InterruptsDeathTest, MoreHandlersThanSlotsEndTheRun) {
  fresh_machine();
  static machine::InterruptHandler const handlers[] = {
      [](machine::Registers&) {}, [](machine::Registers& r) { r.al = 1; },
      [](machine::Registers& r) { r.al = 2; }, [](machine::Registers& r) { r.al = 3; },
      [](machine::Registers& r) { r.al = 4; }};
  // Keeps the table exactly one handler longer than the limit; if the limit is raised, this stops
  // the build until a handler is added.
  static_assert(sizeof handlers / sizeof handlers[0] == machine::max_interrupt_handlers + 1);
  EXPECT_EXIT(
      {
        for (auto handler : handlers)
          machine::handler_vector(handler);
      },
      ::testing::ExitedWithCode(125), "interrupt handlers");
}

TEST(ProgramEndDeathTest, EndProgramEndsTheProcessWithTheExitCode) {
  // Takes both ends of the byte range and a value between them.
  for (std::uint8_t code : {0, 7, 255}) {
    EXPECT_EXIT(
        {
          fresh_machine();
          machine::end_program(code);
        },
        ::testing::ExitedWithCode(code), "");
  }
}

// The hook leaves with code + 1, so an exit code of 41 instead of 40 proves that it ran before the
// process ended by itself.
TEST(ProgramEndDeathTest, TheHostSeesTheExitCodeFirst) {
  EXPECT_EXIT(
      {
        fresh_machine();
        emulator::testing::program_end_hook() = [](std::uint8_t code) { std::_Exit(code + 1); };
        machine::end_program(40);
      },
      ::testing::ExitedWithCode(41), "");
}

TEST(Display, TicksWhileTheProgramWorksButNotOnEveryCall) {
  struct Ticking : Display {
    int ticks = 0;
    void tick() override { ++ticks; }
  } display;
  fresh_machine();
  pc().set_display(&display);
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&start] { return std::chrono::steady_clock::now() - start; };
  // Until a few ticks came, however slowly a loaded machine runs this loop; the bound on the
  // ticks below holds for any length of run.
  int calls = 0;
  // The time limit keeps the test from hanging if no tick ever comes.
  while (display.ticks < 3 && elapsed() < std::chrono::seconds(20)) {
    video(with_ax(0x0F00));
    ++calls;
  }
  // Measured after the loop, so the time covers every tick counted.
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed());
  EXPECT_GE(display.ticks, 2);
  // Allows one tick for each full 10 ms and one more for the start: after 35 ms at most 4.
  EXPECT_LE(display.ticks, milliseconds.count() / 10 + 1);
  EXPECT_LT(display.ticks, calls);
}

}  // namespace
}  // namespace emulator
