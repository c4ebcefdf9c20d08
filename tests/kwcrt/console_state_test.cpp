// The console's record from program load, its start, and the video mode it finds or sets.
#include "kwcrt/console_state.h"
#include "kwcrt/console_start.h"

#include <gtest/gtest.h>

#include "emulator/emulator.h"
#include "kwcrt/console_input.h"
#include "kwcrt/console_test_support.h"
#include "kwcrt/keyboard.h"
#include "kwcrt/screen_output.h"
#include "machine/machine.h"

namespace kwcrt {
namespace {

using test_support::console_at_load;
using test_support::fresh_console;
using test_support::fresh_machine;

// The tests compare the console record with what the emulated PC reports through its BIOS calls,
// interrupt vectors, data area at segment 40h and screen. They follow the record from its values
// at load, through console_start, to detect_video and set_video_mode, which fit the window to the
// current mode. Most cases first put a machine into a known state and plant values that differ
// from the expected ones, so that a step that does nothing is noticed.
struct SettingCase {
  const char* name;
  uint8_t value;
  uint8_t expected;
};

TEST(ConsoleStateTest, SettingsAndStateHoldTheirValuesFromProgramLoad) {
  // Reads console_at_load and not console, because other tests in this program change the live
  // record.
  const ConsoleState& c = console_at_load;
  const SettingCase cases[] = {
      {"restore_print_screen_at_exit", c.restore_print_screen_at_exit, 1},
      {"accept_ctrl_z", c.accept_ctrl_z, 0},
      {"e0_keys_as_extended", c.e0_keys_as_extended, 1},
      {"dos_idle_while_waiting", c.dos_idle_while_waiting, 1},
      {"break_key_enabled", c.break_key_enabled, 1},
      {"restore_cursor_shape_at_exit", c.restore_cursor_shape_at_exit, 1},
      {"break_pending", c.break_pending, 0},
      {"pending_scan_code", c.pending_scan_code, 0},
      {"keyboard_function_base", c.keyboard_function_base, 0},
      {"use_video_memory", c.use_video_memory, 0},
      {"retrace_wait", c.retrace_wait, 0},
      {"text_attribute", c.text_attribute, 0},
      {"startup_attribute", c.startup_attribute, 0},
      {"startup_video_mode", c.startup_video_mode, 0},
  };
  for (const SettingCase& row : cases)
    EXPECT_EQ(row.value, row.expected) << row.name;
  EXPECT_EQ(c.window_top_left, 0);
  EXPECT_EQ(c.window_bottom_right, 0);
  EXPECT_EQ(c.idle_hook, nullptr);
  EXPECT_EQ(c.previous_exit_step, nullptr);
}

struct KeyboardProbeCase {
  uint8_t machine_id;
  bool enhanced_keyboard;
  uint8_t expected_base;
};

// Base 10h is the first enhanced keyboard function of INT 16h, and 0 the first plain one. The
// machine identification comes first: the last three rows have the enhanced functions and still
// get 0.
TEST(ConsoleStartTest, EnhancedKeyboardFunctionsOnlyOnAnAtClassMachineThatHasThem) {
  const KeyboardProbeCase cases[] = {
      {0xFC, true, 0x10}, {0xFC, false, 0x00}, {0xFF, true, 0x00},  // PC: the BIOS is never asked
      {0xFE, true, 0x00},                                           // XT
      {0xF8, true, 0x00},                                           // PS/2 model 80
  };
  for (const KeyboardProbeCase& row : cases) {
    emulator::Config config;
    config.machine_id = row.machine_id;
    config.enhanced_keyboard = row.enhanced_keyboard;
    fresh_machine(config);
    console_start();
    EXPECT_EQ(console.keyboard_function_base, row.expected_base)
        << "machine " << int{row.machine_id} << " enhanced " << row.enhanced_keyboard;
  }
}

// Bit 7 is the blink bit, so 8Fh becomes 0Fh and F0h becomes 70h, while 1Eh and 07h pass
// unchanged.
TEST(ConsoleStartTest, TakesTheAttributeUnderTheCursorWithoutItsBlinkBit) {
  const uint8_t cases[][2] = {{0x8F, 0x0F}, {0x1E, 0x1E}, {0xF0, 0x70}, {0x07, 0x07}};
  for (const auto& row : cases) {
    fresh_machine();
    test_support::set_cursor(3, 4);
    // The attribute is the second byte of its cell: row 3, column 4 is cell 244, so the byte is at
    // offset 489. It must be there before console_start looks under the cursor.
    machine::write_byte(0xB800, static_cast<uint16_t>(2 * (3 * 80 + 4) + 1), row[0]);
    console_start();
    EXPECT_EQ(console.startup_attribute, row[1]) << "cell attribute " << int{row[0]};
    EXPECT_EQ(console.text_attribute, row[1]);
  }
}

TEST(ConsoleStartTest, FillsTheRecordAndConnectsTheStandardStreams) {
  emulator::Config config;
  config.video_mode = 7;
  fresh_machine(config);
  machine::Registers shape{};
  shape.ah = 0x01;
  shape.cx = 0x0B0C;
  machine::call_interrupt(0x10, shape);
  // Read before console_start, which puts its own routine into the vector of interrupt 5.
  const uint16_t print_screen_offset = machine::read_word(0, 0x05 * 4);
  const uint16_t print_screen_segment = machine::read_word(0, 0x05 * 4 + 2);
  // Static, because the lambda below is stored as a plain function pointer and so cannot capture a
  // local variable.
  static bool earlier_step_ran = false;
  runtime::exit_step = [] { earlier_step_ran = true; };
  // Kept for comparison, since console_start puts its own step into runtime::exit_step and
  // remembers this one in previous_exit_step.
  const runtime::ExitStep earlier_step = runtime::exit_step;

  console_start();

  EXPECT_EQ(console.startup_video_mode, 7);
  EXPECT_EQ(get_startup_video_mode(), 7);
  EXPECT_EQ(console.startup_cursor_shape, 0x0B0C);
  EXPECT_EQ(console.saved_print_screen_vector.offset, print_screen_offset);
  EXPECT_EQ(console.saved_print_screen_vector.segment, print_screen_segment);
  EXPECT_EQ(console.idle_hook, default_idle_hook);
  EXPECT_EQ(console.use_video_memory, 1);
  EXPECT_EQ(console.previous_exit_step, earlier_step);
  EXPECT_EQ(runtime::exit_step, console_exit_step);

  // Interrupt 1Bh is what the BIOS raises on Ctrl-Break. Its vector is at 0000:006C, offset first
  // and then segment.
  const machine::FarPointer break_handler = machine::handler_vector(break_interrupt_handler);
  EXPECT_EQ(machine::read_word(0, 0x1B * 4), break_handler.offset);
  EXPECT_EQ(machine::read_word(0, 0x1B * 4 + 2), break_handler.segment);

  EXPECT_EQ(runtime::input.mode, runtime::FileMode::reading);
  EXPECT_EQ(runtime::input.transfer, read_console_line);
  EXPECT_EQ(runtime::output.mode, runtime::FileMode::writing);
  EXPECT_EQ(runtime::output.flush, console_write);
  EXPECT_EQ(runtime::output.capacity, 128);

  console_exit_step();
  EXPECT_EQ(runtime::exit_step, earlier_step);
  EXPECT_FALSE(earlier_step_ran);  // the chain goes on through the program's end, not from here
}

struct DetectCase {
  emulator::Adapter adapter;
  uint8_t mode;
  CellPos bottom_right;
  bool retrace_wait;
};

// Only the CGA in a colour text mode needs the wait: mode 7 is monochrome and mode 4 is graphics.
// Modes 1 and 4 have 40 columns, so their last column is 39.
TEST(DetectVideoTest, WindowIsTheWholeScreenAndRetraceWaitOnlyOnOldColourText) {
  const DetectCase cases[] = {
      {emulator::Adapter::vga, 3, cell_pos(24, 79), false},
      {emulator::Adapter::ega, 3, cell_pos(24, 79), false},
      {emulator::Adapter::cga, 3, cell_pos(24, 79), true},
      {emulator::Adapter::cga, 1, cell_pos(24, 39), true},
      {emulator::Adapter::cga, 7, cell_pos(24, 79), false},
      {emulator::Adapter::cga, 4, cell_pos(24, 39), false},
  };
  for (const DetectCase& row : cases) {
    emulator::Config config;
    config.adapter = row.adapter;
    config.video_mode = row.mode;
    fresh_machine(config);
    // The window must be overwritten, while the attribute and the cursor position set below must
    // come through unchanged.
    console.window_top_left = cell_pos(5, 5);
    console.text_attribute = 0x4E;
    console.retrace_wait = !row.retrace_wait;  // whatever it was, detect_video decides afresh
    test_support::set_cursor(2, 3);
    detect_video();
    EXPECT_EQ(console.window_top_left, 0) << "mode " << int{row.mode};
    EXPECT_EQ(console.window_bottom_right, row.bottom_right) << "mode " << int{row.mode};
    EXPECT_EQ(console.retrace_wait, row.retrace_wait) << "mode " << int{row.mode};
    EXPECT_EQ(console.use_video_memory, 1);
    EXPECT_EQ(console.text_attribute, 0x4E);
    EXPECT_EQ(test_support::bios_cursor_word(), cell_pos(2, 3));
  }
}

struct ModeCase {
  emulator::Adapter adapter;
  uint16_t mode;
  CellPos bottom_right;
  bool cursor_emulation_off;  // bit 0 of 0040:0087 afterwards
};

TEST(SetVideoModeTest, WindowFollowsTheModeAndTheAttributeReturnsToTheStartupOne) {
  // With the 8x8 font a VGA's 400 scan lines give 50 rows and an EGA's 350 give 43, so the last
  // rows are 49 and 42. The CGA stays at 25 rows. The extra row adds one to whatever the font
  // gives: 24 becomes 25, and 49 becomes 50.
  const ModeCase cases[] = {
      {emulator::Adapter::vga, 3, cell_pos(24, 79), false},
      {emulator::Adapter::vga, 1, cell_pos(24, 39), false},
      {emulator::Adapter::vga, 3 | mode_font_8x8, cell_pos(49, 79), true},
      {emulator::Adapter::ega, 3 | mode_font_8x8, cell_pos(42, 79), true},
      {emulator::Adapter::cga, 3 | mode_font_8x8, cell_pos(24, 79), false},
      {emulator::Adapter::vga, 3 | mode_extra_row, cell_pos(25, 79), false},
      {emulator::Adapter::vga, 3 | mode_font_8x8 | mode_extra_row, cell_pos(50, 79), true},
  };
  for (const ModeCase& row : cases) {
    emulator::Config config;
    config.adapter = row.adapter;
    fresh_console(config);
    // The bit starts out set, so the rows that expect 0 show that a mode change clears it.
    machine::write_byte(0x40, 0x87, 0x01);
    // Two different attributes, so that the check can tell a return to the start-up one from no
    // change at all.
    console.startup_attribute = 0x17;
    console.text_attribute = 0x4F;
    console.window_top_left = cell_pos(3, 3);
    set_video_mode(row.mode);
    EXPECT_EQ(console.window_top_left, 0) << "mode " << row.mode;
    EXPECT_EQ(console.window_bottom_right, row.bottom_right) << "mode " << row.mode;
    EXPECT_EQ(console.text_attribute, 0x17);
    EXPECT_EQ(machine::read_byte(0x40, 0x87) & 1, row.cursor_emulation_off ? 1 : 0)
        << "mode " << row.mode;
    if (row.cursor_emulation_off) {
      machine::Registers r{};
      r.ah = 0x03;
      machine::call_interrupt(0x10, r);
      // CH holds the cursor's first line, 6, and CL its last, 0.
      EXPECT_EQ(r.cx, 0x0600) << "mode " << row.mode;
    }
  }
}

TEST(SetVideoModeTest, OnlyMoreThanTwentyFiveRowsTakeTheCursorOutOfTheBiossHands) {
  // A VGA set to 200 scan lines has 25 rows with the 8x8 font, as many as before.
  fresh_console();
  machine::Registers lines{};
  // Video function 12h with BL 30h and AL 0 selects 200 scan lines. It takes effect at the next
  // mode set, so it has to come before set_video_mode.
  lines.ax = 0x1200;
  lines.bl = 0x30;
  machine::call_interrupt(0x10, lines);
  machine::write_byte(0x40, 0x87, 0x01);
  set_video_mode(3 | mode_font_8x8);
  EXPECT_EQ(console.window_bottom_right, cell_pos(24, 79));
  EXPECT_EQ(machine::read_byte(0x40, 0x87) & 1, 0);
  machine::Registers r{};
  r.ah = 0x03;
  machine::call_interrupt(0x10, r);
  // With 25 rows the special shape of the taller screens must not be set either.
  EXPECT_NE(r.cx, 0x0600);
}

TEST(SetVideoModeTest, AVesaModeIsAskedForAsModeNumber100hPlusTheLowByte) {
  fresh_console();
  // The low byte 08h gives VESA mode 108h, a text mode of 80 columns by 60 rows.
  set_video_mode(mode_vesa | 0x08);
  EXPECT_EQ(emulator::pc().screen().rows, 60);
  EXPECT_EQ(console.window_bottom_right, cell_pos(59, 79));
  EXPECT_EQ(console.retrace_wait, 0);
}

TEST(SetVideoModeTest, SwitchesTheBiosMode) {
  fresh_console();
  set_video_mode(1);
  // Byte 0040:0049 is where the BIOS keeps the current mode. The screen's width is checked too, so
  // both the BIOS data and the display must have followed.
  EXPECT_EQ(machine::read_byte(0x40, 0x49), 1);
  EXPECT_EQ(emulator::pc().screen().columns, 40);
  set_video_mode(3);
  EXPECT_EQ(machine::read_byte(0x40, 0x49), 3);
  EXPECT_EQ(emulator::pc().screen().columns, 80);
}

TEST(RestoreCursorShapeTest, GivesTheCursorItsStartupShape) {
  fresh_console();
  // Planted by hand, so the shape that comes back can only have been taken from the record.
  console.startup_cursor_shape = 0x0D0E;
  machine::Registers r{};
  r.ah = 0x01;
  r.cx = 0x2000;  // hidden
  machine::call_interrupt(0x10, r);
  restore_cursor_shape();
  // Cleared so that CX cannot still hold the value from the earlier call when the shape is read
  // back.
  r = {};
  r.ah = 0x03;
  machine::call_interrupt(0x10, r);
  EXPECT_EQ(r.cx, 0x0D0E);
  EXPECT_TRUE(emulator::pc().screen().cursor_visible);
}

}  // namespace
}  // namespace kwcrt
