// The scripted key source and the screen it records at every key wait.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "emulator/core/emulator.h"
#include "emulator/test_machine.h"
#include "emulator/testing/testing.h"
#include "machine/machine.h"

namespace emulator {
namespace {

using namespace emulator::testing;

// Drives the scripted key source through BIOS keyboard calls and checks the screens it records,
// then checks how a Screen turns video memory into text. A test resets the machine, hands a source
// to pc(), draws with put_cell and set_cursor, and asks for a key through interrupt 16h. That wait
// makes the source store the screen and type its next key, so drawing has to come before the call.
// Once the keys are used up, on_out_of_keys may type more, or the run ends with exit code 125.
void write_text(int row, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    put_cell(row, static_cast<int>(i), static_cast<std::uint8_t>(text[i]), 0x1F);
  }
}

TEST(ScriptedKeySource, RecordsTheScreenAtEveryWaitThenTypesTheNextKey) {
  fresh_machine();
  ScriptedKeySource source({keys::character('y'), keys::grey_left});
  pc().set_key_source(&source);
  write_text(0, "First?");
  set_cursor(0, 6);
  EXPECT_EQ(keyboard(0x1000).ax, 0x1579);
  write_text(1, "Second?");
  set_cursor(1, 7);
  EXPECT_EQ(keyboard(0x1000).ax, 0x4BE0);
  ASSERT_EQ(source.screens().size(), 2u);
  // Taken during the first wait, before "Second?" was written, so row 1 is still blank in it.
  const Screen& first = source.screens()[0];
  EXPECT_EQ(first.row_text(0).substr(0, 7), "First? ");
  EXPECT_EQ(first.row_text(1).substr(0, 7), "       ");
  EXPECT_EQ(first.at(0, 0), (Cell{'F', 0x1F}));
  EXPECT_EQ(first.cursor_column, 6);
  const Screen& second = source.screens()[1];
  EXPECT_EQ(second.row_text(1).substr(0, 7), "Second?");
  EXPECT_EQ(second.cursor_row, 1);
  EXPECT_EQ(second.cursor_column, 7);
}

TEST(ScriptedKeySource, OutOfKeysCallsTheHandler) {
  fresh_machine();
  ScriptedKeySource source({});
  int calls = 0;
  // The key typed here answers the wait already under way, so the call returns 011Bh and no second
  // screen is recorded.
  source.on_out_of_keys = [&calls] {
    ++calls;
    pc().type(keys::escape);
  };
  pc().set_key_source(&source);
  EXPECT_EQ(keyboard(0x0000).ax, 0x011B);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(source.screens().size(), 1u);
}

TEST(ScriptedKeySourceDeathTest, OutOfKeysEndsTheRun) {
  fresh_machine();
  // The single scripted key answers the first call; the second finds none and ends the child
  // process.
  EXPECT_EXIT(
      {
        ScriptedKeySource source({keys::enter});
        pc().set_key_source(&source);
        keyboard(0x1000);
        keyboard(0x1000);
      },
      ::testing::ExitedWithCode(125), "last scripted key");
  // Interrupt 28h asks the source for a key as well, so an empty script ends the run there too.
  EXPECT_EXIT(
      {
        ScriptedKeySource source({});
        source.on_out_of_keys = [] {};  // a handler that neither ends the run nor types
        pc().set_key_source(&source);
        call(0x28, with_ax(0));
      },
      ::testing::ExitedWithCode(125), "last scripted key");
}

TEST(Screen, TextJoinsTheRowsOfTheCurrentMode) {
  fresh_machine(config_with(Adapter::vga, true, 1));
  machine::write_byte(0xB800, 0, 'H');
  machine::write_byte(0xB800, 2 * 40, 'I');
  const Screen screen = pc().screen();
  EXPECT_EQ(screen.columns, 40);
  EXPECT_EQ(screen.rows, 25);
  const std::string text = screen.text();
  // Each of the 25 rows gives 40 characters and a line break, 1025 in all. Row 1 therefore starts
  // at index 41 of the text but at byte 80 of video memory.
  EXPECT_EQ(text.size(), 25u * 41u);
  EXPECT_EQ(text.substr(0, 41), "H" + std::string(39, ' ') + "\n");
  EXPECT_EQ(text[41], 'I');
  // Rows count from 0, so 25 is just past the last one and gives an empty string.
  EXPECT_EQ(screen.row_text(25), "");
}

// Different letters at the start of both segments show which one the screen of mode 7 is read
// from.
TEST(Screen, MonochromeTextComesFromB000) {
  fresh_machine(config_with(Adapter::vga, true, 7));
  machine::write_byte(0xB000, 0, 'M');
  machine::write_byte(0xB800, 0, 'C');
  EXPECT_EQ(pc().screen().at(0, 0).character, 'M');
}

}  // namespace
}  // namespace emulator
