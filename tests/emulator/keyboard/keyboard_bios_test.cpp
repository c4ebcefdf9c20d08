// The keyboard BIOS (interrupt 16h): reads, peeks, shift flags, the enhanced functions, idling.
#include <gtest/gtest.h>
#include <cstdio>

#include <cstdint>

#include "emulator/emulator.h"
#include "emulator/test_machine.h"
#include "emulator/testing/testing.h"
#include "machine/machine.h"

namespace emulator {
namespace {

using namespace emulator::testing;

// Types keys into a fresh test machine and checks the registers that interrupt 16h gives back, the
// number of keys waiting and the flag byte at 40:17. The value given to keyboard() is AX, with the
// function number in its high byte. On an empty buffer a peek polls the KeySource a test has set,
// while a read or the idle interrupt 28h waits on it. The death tests cover a wait with no source
// set.
TEST(KeyboardBios, EnhancedProbeChangesAxOnlyWithTheEnhancedFunctions) {
  struct Case {
    bool enhanced;
    bool ax_changed;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    fresh_machine(config_with(Adapter::vga, c.enhanced));
    // With no shift flag set AL is 00h either way, so a changed AX has to show in AH.
    EXPECT_EQ(keyboard(0x1200).ax != 0x1200, c.ax_changed);
  }
}

TEST(KeyboardBios, ShiftFlagsComeFromTheDataArea) {
  fresh_machine();
  machine::write_byte(0x40, 0x17, 0x80);
  EXPECT_EQ(keyboard(0x0200).al, 0x80);
  EXPECT_EQ(keyboard(0x1200).al, 0x80);
}

// Functions 00h and 01h translate or skip the enhanced codes, while 10h and 11h hand over the
// stored word. The grey Left key, stored as 4BE0h, reads as 4B00h through the standard pair.
TEST(KeyboardBios, StandardAndEnhancedReadsOfTheSameKey) {
  // Keys the standard functions skip: the 'z' typed after them comes first.
  constexpr std::uint16_t dropped = 0x2C7A;
  struct Case {
    std::uint16_t stored;
    std::uint16_t standard;
    std::uint16_t enhanced;
  } cases[] = {
      {0x4BE0, 0x4B00, 0x4BE0},   // grey Left
      {0x53E0, 0x5300, 0x53E0},   // grey Del
      {0x4B00, 0x4B00, 0x4B00},   // numeric pad Left
      {0x1E61, 0x1E61, 0x1E61},   // a
      {0x00E0, 0x00E0, 0x00E0},   // Alt-224 on the numeric pad
      {0xE00D, 0x1C0D, 0xE00D},   // the numeric pad's Enter
      {0xE02F, 0x352F, 0xE02F},   // the numeric pad's '/'
      {0x8500, dropped, 0x8500},  // F11
      {0x8D00, dropped, 0x8D00},  // Ctrl-Up
      {0x0000, 0x0000, 0x0000},   // Ctrl-Break
  };
  for (const Case& c : cases) {
    for (std::uint8_t base : {0x00, 0x10}) {
      fresh_machine();
      pc().type(keys::bios(c.stored));
      // The 'z' gives a standard read something to return after a skipped key; for F11 (8500h)
      // both peek and read give 2C7Ah. Without it the read would wait for a key.
      pc().type(keys::character('z'));
      const std::uint16_t expected = base == 0 ? c.standard : c.enhanced;
      // The peek function is one above the read: 01h and 00h for base 00h, 11h and 10h for base
      // 10h.
      const machine::Registers peek = keyboard(static_cast<std::uint16_t>((base + 1) << 8));
      EXPECT_FALSE(peek.zero);
      EXPECT_EQ(peek.ax, expected) << std::hex << c.stored;
      const machine::Registers read = keyboard(static_cast<std::uint16_t>(base << 8));
      EXPECT_EQ(read.ax, expected) << std::hex << c.stored;
    }
  }
}

TEST(KeyboardBios, PeekLeavesTheKeyAndReportsAnEmptyBuffer) {
  fresh_machine();
  EXPECT_TRUE(keyboard(0x0100).zero);
  EXPECT_TRUE(keyboard(0x1100).zero);
  pc().type(keys::enter);
  EXPECT_FALSE(keyboard(0x1100).zero);
  EXPECT_EQ(pc().keys_waiting(), 1);
  EXPECT_EQ(keyboard(0x1000).ax, 0x1C0D);
  EXPECT_EQ(pc().keys_waiting(), 0);
  EXPECT_TRUE(keyboard(0x0100).zero);
}

// A missing function returns AX as it was passed and leaves the key in the buffer, where function
// 00h still finds it.
TEST(KeyboardBios, EnhancedFunctionsAreMissingWithoutAnEnhancedKeyboard) {
  fresh_machine(config_with(Adapter::vga, false));
  pc().type(keys::grey_left);
  EXPECT_EQ(keyboard(0x1000).ax, 0x1000);
  EXPECT_EQ(pc().keys_waiting(), 1);
  EXPECT_EQ(keyboard(0x0000).ax, 0x4B00);
}

TEST(KeyboardBios, PeekGivesTheKeySourceAChanceToDeliver) {
  struct Polled : KeySource {
    int polls = 0;
    void poll() override {
      // The key arrives on the second poll, so the first peek reports empty and the second sees it
      // only if each peek polls exactly once.
      if (++polls == 2) pc().type(keys::character('x'));
    }
    void wait() override {}
  } source;
  fresh_machine();
  pc().set_key_source(&source);
  EXPECT_TRUE(keyboard(0x1100).zero);
  const machine::Registers r = keyboard(0x1100);
  EXPECT_FALSE(r.zero);
  EXPECT_EQ(r.ax, 0x2D78);
}

TEST(KeyboardBios, ReadWaitsThroughTheKeySource) {
  struct Slow : KeySource {
    int waits = 0;
    void wait() override {
      // Two waits return with the buffer still empty, so the read has to go on waiting until the
      // third brings Escape.
      if (++waits == 3) pc().type(keys::escape);
    }
  } source;
  fresh_machine();
  pc().set_key_source(&source);
  EXPECT_EQ(keyboard(0x1000).ax, 0x011B);
  EXPECT_EQ(source.waits, 3);
}

TEST(KeyboardBios, IdleInterruptWaitsOnlyOnAnEmptyBuffer) {
  struct Counting : KeySource {
    int waits = 0;
    void wait() override { ++waits; }
  } source;
  fresh_machine();
  pc().set_key_source(&source);
  // Unlike a read, the idle interrupt returns after one wait even though no key came.
  call(0x28, with_ax(0));
  EXPECT_EQ(source.waits, 1);
  pc().type(keys::tab);
  call(0x28, with_ax(0));
  EXPECT_EQ(source.waits, 1);
}

TEST(KeyboardBiosDeathTest, AKeyWaitWithoutKeySourceEndsTheRun) {
  fresh_machine();
  // Each EXPECT_EXIT runs its call in a child process, so the first exit does not keep the second
  // from being checked.
  EXPECT_EXIT(keyboard(0x0000), ::testing::ExitedWithCode(125), "no key source");
  EXPECT_EXIT(call(0x28, with_ax(0)), ::testing::ExitedWithCode(125), "no key source");
}

TEST(KeyboardBiosDeathTest, AnAbandonedRunTellsItsOwnerFirst) {
  fresh_machine();
  emulator::testing::abandon_hook() = [] { std::fputs("terminal restored\n", stderr); };
  EXPECT_EXIT(keyboard(0x0000), ::testing::ExitedWithCode(125),
              "terminal restored\n.*no key source");
}

// The state bit flips when the key is typed, before any read, and both keystrokes are still
// stored.
TEST(KeyboardBios, InsertTogglesTheInsertStateAndStoresTheKey) {
  fresh_machine();
  EXPECT_EQ(machine::read_byte(0x40, 0x17) & 0x80, 0);
  pc().type(keys::insert);
  EXPECT_EQ(machine::read_byte(0x40, 0x17) & 0x80, 0x80);
  pc().type(keys::insert);
  EXPECT_EQ(machine::read_byte(0x40, 0x17) & 0x80, 0);
  EXPECT_EQ(keyboard(0x1000).ax, 0x5200);
  EXPECT_EQ(keyboard(0x1000).ax, 0x5200);
}

machine::Registers break_registers;
int breaks_seen = 0;
int keys_during_break = 0;
void on_break(machine::Registers& r) {
  ++breaks_seen;
  // Counted inside the handler, this shows that the buffer is already emptied and the zero word
  // not yet stored when interrupt 1Bh runs.
  keys_during_break = pc().keys_waiting();
  break_registers = r;
}

TEST(KeyboardBios, CtrlBreakEmptiesTheBufferStoresZeroAndRaises1B) {
  fresh_machine();
  breaks_seen = 0;
  pc().type(keys::ctrl_break);  // the BIOS default handler: nothing runs
  EXPECT_EQ(breaks_seen, 0);
  const machine::FarPointer handler = machine::handler_vector(on_break);
  // A vector takes four bytes, offset first: for 1Bh the offset goes to 0:006C and the segment to
  // 0:006E.
  machine::write_word(0, 0x1B * 4, handler.offset);
  machine::write_word(0, 0x1B * 4 + 2, handler.segment);
  for (const KeyEvent& key : keys::text("abc"))
    pc().type(key);
  pc().type(keys::ctrl_break);
  EXPECT_EQ(breaks_seen, 1);
  EXPECT_EQ(keys_during_break, 0);
  EXPECT_EQ(pc().keys_waiting(), 1);
  const machine::Registers key = keyboard(0x1000);
  EXPECT_EQ(key.ax, 0x0000);
  EXPECT_EQ(pc().keys_waiting(), 0);
}

// Fifteen keys fill the buffer. A further 'z' is lost, but Ctrl-Break clears the fifteen and
// leaves its single zero word.
TEST(KeyboardBios, AFullBufferDropsFurtherKeys) {
  struct Case {
    KeyEvent extra;
    int waiting;
    std::uint16_t first;
    std::uint8_t shift_flags;
  } cases[] = {
      {keys::character('z'), 15, 0x1E61, 0x00},
      {keys::insert, 15, 0x1E61, 0x80},  // the Insert state still toggles
      {keys::ctrl_break, 1, 0x0000, 0x00},
  };
  for (const Case& c : cases) {
    fresh_machine();
    for (int i = 0; i < 15; ++i)
      pc().type(keys::character('a'));
    EXPECT_EQ(pc().keys_waiting(), 15);
    pc().type(c.extra);
    EXPECT_EQ(pc().keys_waiting(), c.waiting);
    EXPECT_EQ(machine::read_byte(0x40, 0x17), c.shift_flags);
    EXPECT_EQ(keyboard(0x1000).ax, c.first);
    // Taking one key makes room for one more, wherever the ring's pointers stand.
    pc().type(keys::character('q'));
    // Reading until empty leaves the newest key in last, so 1071h proves that the 'q' was stored,
    // and stored at the end.
    int last = 0;
    while (pc().keys_waiting() > 0)
      last = keyboard(0x1000).ax;
    EXPECT_EQ(last, 0x1071);
  }
}

}  // namespace
}  // namespace emulator
