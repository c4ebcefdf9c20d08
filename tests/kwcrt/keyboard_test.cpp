// Reading keys and characters, extended keys in two halves, Ctrl-Break, idling.
#include "kwcrt/keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "emulator/core/emulator.h"
#include "emulator/testing/testing.h"
#include "kwcrt/console_start.h"
#include "kwcrt/console_state.h"
#include "kwcrt/console_test_support.h"
#include "machine/machine.h"
#include "runtime/program.h"
#include "runtime/text_file.h"

namespace kwcrt {
namespace {

namespace ek = emulator::keys;
using test_support::CountingKeySource;
using test_support::fresh_console;
using test_support::fresh_machine;

// In a key code the low byte is the character. A key without one has 0 there and its scan byte
// above, so 'a' is 0061h and F1 is 3B00h.
struct ReadKeyCase {
  const char* name;
  emulator::KeyEvent key;
  uint8_t function_base;
  bool e0_keys_as_extended;
  KeyCode expected;
};

// A character sheds its scan byte, so 2C7Ah becomes 007Ah. A cursor-block key arrives with E0h as
// its low byte: Left is 4BE0h, which turns into the numeric pad's code when e0_keys_as_extended is
// set and stays as it is otherwise. E0h alone does not mark such a key, since Alt 224 must come
// back as the character 00E0h under both settings.
TEST(ReadKeyTest, FormsTheKeyCodeFromCharacterAndScanByte) {
  const ReadKeyCase cases[] = {
      {"letter", ek::character('a'), 0x10, true, 0x0061},
      {"capital", ek::character('C'), 0x10, true, 0x0043},
      {"Enter", ek::enter, 0x10, true, keys::enter},
      {"ESC", ek::escape, 0x10, true, keys::escape},
      {"Backspace", ek::backspace, 0x10, true, keys::backspace},
      {"Tab", ek::tab, 0x10, true, keys::tab},
      {"Ctrl-C is a character", ek::ctrl('c'), 0x10, true, 0x0003},
      {"Ctrl-P", ek::ctrl('p'), 0x10, true, keys::ctrl_p},
      {"F1", ek::function_key(1), 0x10, true, 0x3B00},
      {"numeric pad Left", ek::left, 0x10, true, keys::left},
      {"numeric pad Home", ek::home, 0x10, true, keys::home},
      {"numeric pad PgDn", ek::page_down, 0x10, true, keys::page_down},
      {"Ctrl-Left", ek::ctrl_left, 0x10, true, keys::ctrl_left},
      {"Ctrl-Right", ek::ctrl_right, 0x10, true, keys::ctrl_right},
      {"cursor block Left", ek::grey_left, 0x10, true, keys::left},
      {"cursor block Del", ek::grey_del, 0x10, true, keys::del},
      {"cursor block Left kept apart", ek::grey_left, 0x10, false, 0x4BE0},
      {"cursor block End kept apart", ek::grey_end, 0x10, false, 0x4FE0},
      {"Alt 224 is a character", ek::alt_numpad(0xE0), 0x10, true, 0x00E0},
      {"Alt 224 also when E0 keys are kept apart", ek::alt_numpad(0xE0), 0x10, false, 0x00E0},
      {"Alt 65", ek::alt_numpad('A'), 0x10, true, 0x0041},
      {"numeric pad Enter", ek::bios(0xE00D), 0x10, true, keys::enter},
      {"the scan byte of a character is dropped", ek::bios(0x2C7A), 0x10, true, 0x007A},
      {"standard functions: letter", ek::character('a'), 0x00, true, 0x0061},
      {"standard functions: Left", ek::left, 0x00, true, keys::left},
      {"standard functions: cursor block Left", ek::grey_left, 0x00, true, keys::left},
  };
  for (const ReadKeyCase& row : cases) {
    fresh_console();
    console.keyboard_function_base = row.function_base;
    console.e0_keys_as_extended = row.e0_keys_as_extended;
    emulator::pc().type(row.key);
    EXPECT_EQ(read_key(), row.expected) << row.name;
    // One call must use up the whole key; a remainder in the buffer would be taken for the next
    // key.
    EXPECT_EQ(emulator::pc().keys_waiting(), 0) << row.name;
  }
}

// The expected list holds one entry per read_char call, not per key: an extended key takes two
// entries, a zero and then its scan code.
struct ReadCharCase {
  const char* name;
  std::vector<emulator::KeyEvent> keys;
  std::vector<uint8_t> expected;
};

// Typing Left and then z needs three calls, which give 00h, 4Bh and 'z'. The scan code has to come
// ahead of the key already waiting behind it, or the caller would pair the zero with the wrong
// byte.
TEST(ReadCharTest, DeliversAnExtendedKeyInTwoCalls) {
  const ReadCharCase cases[] = {
      {"Left", {ek::left, ek::character('z')}, {0x00, 0x4B, 'z'}},
      {"F1", {ek::function_key(1)}, {0x00, 0x3B}},
      {"letters", {ek::character('a'), ek::character('b')}, {'a', 'b'}},
      {"Ctrl-C", {ek::ctrl('c')}, {0x03}},
      {"Alt 224", {ek::alt_numpad(0xE0)}, {0xE0}},
  };
  for (const ReadCharCase& row : cases) {
    fresh_console();
    // The whole row is typed ahead before the first read, so a second half and a following key
    // compete for the same call.
    for (const emulator::KeyEvent& key : row.keys)
      emulator::pc().type(key);
    for (std::size_t i = 0; i < row.expected.size(); ++i) {
      EXPECT_EQ(read_char(), row.expected[i]) << row.name << " call " << i;
    }
    // Zero stands for no half waiting. A value left here would be handed out by the next read_char
    // in place of a real key.
    EXPECT_EQ(console.pending_scan_code, 0) << row.name;
    EXPECT_EQ(emulator::pc().keys_waiting(), 0) << row.name;
  }
}

// Between the two calls the scan code is held in console.pending_scan_code. The count of waiting
// keys stays at 1 across the second call because z has to remain in the buffer.
TEST(ReadCharTest, TheSecondHalfComesWithoutReadingAKey) {
  fresh_console();
  emulator::pc().type(ek::left);
  emulator::pc().type(ek::character('z'));
  EXPECT_EQ(read_char(), 0);
  EXPECT_EQ(console.pending_scan_code, 0x4B);
  EXPECT_EQ(emulator::pc().keys_waiting(), 1);
  EXPECT_EQ(read_char(), 0x4B);
  EXPECT_EQ(emulator::pc().keys_waiting(), 1);
}

// The standard read gives a cursor-block key without its E0h, as an extended key.
TEST(ReadCharTest, UsesTheStandardReadWhateverTheBase) {
  fresh_console();
  // With this base an extended read would deliver grey Left as 4BE0h, and the first half would be
  // E0h instead of zero. The expected 00h, 4Bh shows that read_char does not follow the setting.
  console.keyboard_function_base = 0x10;
  emulator::pc().type(ek::character('q'));
  emulator::pc().type(ek::grey_left);
  EXPECT_EQ(read_char(), 'q');
  EXPECT_EQ(read_char(), 0x00);
  EXPECT_EQ(read_char(), 0x4B);
}

// With breaks disabled the key leaves break_pending alone and puts the code 0000h in the buffer.
// read_key passes that on unchanged, while read_char turns it into 03h.
TEST(BreakDisabledTest, CtrlBreakArrivesAsAnOrdinaryKey) {
  fresh_machine();
  console_start();
  // This has to follow console_start, which leaves the break key enabled; the death tests below
  // depend on that.
  console.break_key_enabled = 0;
  emulator::pc().type(ek::ctrl_break);
  EXPECT_EQ(console.break_pending, 0);
  EXPECT_EQ(read_key(), 0x0000);
  emulator::pc().type(ek::ctrl_break);
  // A plain zero would announce a second half, but the scan code is zero too and zero means
  // nothing pending. The caller would then take the next key for a scan code, hence the 03h.
  EXPECT_EQ(read_char(), 0x03);
  EXPECT_EQ(console.pending_scan_code, 0);
  emulator::pc().type(ek::character('x'));
  EXPECT_EQ(read_char(), 'x');
}

// Shared by the hook and the tests that install it. Each test sets it back to 0 before reading, or
// the hook would miss its fifth call and the wait would not end.
int idle_hook_calls = 0;

// Types the awaited key from the fifth empty poll on, so that the wait ends without a key
// source.
void idle_hook_typing_on_fifth_call() {
  // The test for equality puts the key in once; further calls would only count.
  if (++idle_hook_calls == 5) emulator::pc().type(ek::character('k'));
}

// The hook's turn does not depend on dos_idle_while_waiting: it is called five times under both
// settings. Only the waits seen by the key source change with it.
TEST(ReadKeyTest, EveryEmptyPollGivesTheIdleHookAndTheDosIdleInterruptATurn) {
  const bool settings[] = {true, false};
  for (bool dos_idle : settings) {
    fresh_console();
    // The source has no keys of its own and serves to count waits; the awaited key comes from the
    // hook.
    CountingKeySource source({});
    emulator::pc().set_key_source(&source);
    console.dos_idle_while_waiting = dos_idle;
    console.idle_hook = idle_hook_typing_on_fifth_call;
    idle_hook_calls = 0;
    EXPECT_EQ(read_key(), 0x006B);
    EXPECT_EQ(idle_hook_calls, 5) << "DOS idle " << dos_idle;
    // The interrupt 28h right after the fifth hook call finds the key there and does not wait.
    EXPECT_EQ(source.waits, dos_idle ? 4 : 0) << "DOS idle " << dos_idle;
    // The source lives for one pass of the loop, so the emulator must let go of its address before
    // the pass ends.
    emulator::pc().set_key_source(nullptr);
  }
}

// Each read costs one poll and one wait, the extended Left included, so a source that blocks is
// not asked again for a key it has already given.
TEST(ReadKeyTest, WaitingForAKeyLetsTheKeySourceBlockOncePerKey) {
  fresh_console();
  CountingKeySource source({ek::character('o'), ek::left, ek::character('k')});
  emulator::pc().set_key_source(&source);
  EXPECT_EQ(read_key(), 0x006F);
  EXPECT_EQ(read_key(), keys::left);
  EXPECT_EQ(read_key(), 0x006B);
  EXPECT_EQ(source.waits, 3);
  EXPECT_EQ(source.polls, 3);
  emulator::pc().set_key_source(nullptr);
}

// The interrupt handler receives nothing but registers, so its count and its answer travel through
// these two variables.
int multiplex_requests = 0;
bool host_releases_time_slices = false;

// Interrupt 2Fh of a multitasker or virtual machine that answers the time-slice request.
void multiplex_handler(machine::Registers& r) {
  // Other multiplex requests pass through unchanged and uncounted.
  if (r.ax != 0x1680) return;
  ++multiplex_requests;
  // AL = 0 tells the caller that the slice was given up. Left alone, AL still holds the 80h of the
  // request, which means that nobody answered.
  if (host_releases_time_slices) r.al = 0x00;
}

struct TimeSliceCase {
  const char* name;
  bool host_answers;
  bool dos_idle;
  int multiplex_requests;
  int halts;
};

// An empty poll calls the hook, then interrupt 28h, then request 1680h, and halts if that went
// unanswered and no key has come. The fifth poll still makes its request, which gives 5 requests
// but 4 halts without a host.
TEST(ReadKeyTest, EveryEmptyPollGivesTheRestOfTheTimeSliceAwayAfterTheIdleInterrupt) {
  // Five empty polls; the idle hook types the key at the fifth, so that poll finds the buffer
  // full after interrupt 28h and does not halt.
  const TimeSliceCase cases[] = {
      {"no host: halt until the next interrupt", false, true, 5, 4},
      {"a host that answers 1680h takes the slice", true, true, 5, 0},
      {"without DOS idle calls the wait gives nothing away", false, false, 0, 0},
  };
  for (const TimeSliceCase& row : cases) {
    fresh_console();
    CountingKeySource source({});
    emulator::pc().set_key_source(&source);
    const machine::FarPointer handler = machine::handler_vector(multiplex_handler);
    // The vector of interrupt 2Fh lies at 0000:00BC, as 2Fh * 4 = BCh, with the offset in the
    // first word and the segment in the second.
    machine::write_word(0, 0x2F * 4, handler.offset);
    machine::write_word(0, 0x2F * 4 + 2, handler.segment);
    host_releases_time_slices = row.host_answers;
    multiplex_requests = 0;
    console.dos_idle_while_waiting = row.dos_idle;
    console.idle_hook = idle_hook_typing_on_fifth_call;
    idle_hook_calls = 0;
    EXPECT_EQ(read_key(), 0x006B) << row.name;
    EXPECT_EQ(multiplex_requests, row.multiplex_requests) << row.name;
    EXPECT_EQ(emulator::testing::halt_count(), row.halts) << row.name;
    // The waits come from interrupt 28h, so they depend on the DOS idle setting and not on whether
    // a host answers.
    EXPECT_EQ(source.waits, row.dos_idle ? 4 : 0) << row.name;
    emulator::pc().set_key_source(nullptr);
  }
}

struct InsertCase {
  uint8_t shift_flags;
  bool expected;
};

// 7Fh and FFh differ in bit 7 alone and give opposite answers, so the other shift flags have no
// say. The flags must also read back unchanged, since asking for the mode may not alter it.
TEST(InsertModeTest, IsBitSevenOfTheShiftFlags) {
  const InsertCase cases[] = {{0x00, false}, {0x80, true}, {0x7F, false}, {0xFF, true}};
  for (const InsertCase& row : cases) {
    fresh_console();
    machine::write_byte(0x40, 0x17, row.shift_flags);
    EXPECT_EQ(insert_mode_on(), row.expected) << int{row.shift_flags};
    EXPECT_EQ(machine::read_byte(0x40, 0x17), row.shift_flags);
  }
}

// Compares with the state found at the start, so the test holds whichever way Insert stands on a
// fresh console.
TEST(InsertModeTest, FollowsTheInsKey) {
  fresh_console();
  const bool before = insert_mode_on();
  emulator::pc().type(ek::insert);
  EXPECT_NE(insert_mode_on(), before);
  emulator::pc().type(ek::insert);
  EXPECT_EQ(insert_mode_on(), before);
}

// An interrupt can arrive between any two instructions, so each register starts with its own value
// and has to keep it. The handler just sets the flag; ending the program is left to the next read
// or output.
TEST(BreakInterruptHandlerTest, MarksABreakOnlyWhileEnabledAndTouchesNothingElse) {
  const uint8_t settings[] = {1, 0};
  for (uint8_t enabled : settings) {
    fresh_console();
    console.break_key_enabled = enabled;
    // A half-delivered key is in place to show that the handler does not discard it.
    console.pending_scan_code = 0x4B;
    machine::Registers r{};
    r.ax = 0x1234;
    r.bx = 0x5678;
    r.cx = 0x0102;
    r.dx = 0x0304;
    r.si = 0x9ABC;
    r.di = 0x0506;
    r.ds = 0x0708;
    r.es = 0xDEF0;
    break_interrupt_handler(r);
    const uint16_t after[] = {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.ds, r.es};
    const uint16_t expected[] = {0x1234, 0x5678, 0x0102, 0x0304, 0x9ABC, 0x0506, 0x0708, 0xDEF0};
    EXPECT_EQ(std::memcmp(after, expected, sizeof after), 0);
    // Both flags use 0 and 1, so the expected pending flag equals the setting itself.
    EXPECT_EQ(console.break_pending, enabled);
    EXPECT_EQ(console.break_key_enabled, enabled);
    EXPECT_EQ(console.pending_scan_code, 0x4B);
    EXPECT_EQ(console.text_attribute, 0x07);
    EXPECT_EQ(emulator::pc().keys_waiting(), 0);
  }
}

// The blank first row shows that no ^C was printed, and the waiting key shows that the buffer was
// not emptied.
TEST(CheckBreakTest, WithoutAPendingBreakReturnsAndLeavesTheKeys) {
  fresh_console();
  emulator::pc().type(ek::character('a'));
  check_break();
  EXPECT_EQ(emulator::pc().keys_waiting(), 1);
  EXPECT_EQ(emulator::pc().screen().row_text(0), std::string(80, ' '));
}

// What the death tests learn when the program ends: the first row, the cursor and the keys
// still in the buffer.
void report_at_end(std::uint8_t) {
  // Written to stderr because that is the stream a death test matches against its pattern.
  const emulator::Screen s = emulator::pc().screen();
  std::fprintf(stderr, "[%s] cursor %d,%d keys %d\n", s.row_text(0).substr(0, 6).c_str(),
               s.cursor_row, s.cursor_column, emulator::pc().keys_waiting());
}

// The cursor goes to the top left so that the ^C lands in the row report_at_end prints. The report
// is hooked up before any key is typed, and the keys follow console_start so that a Ctrl-Break
// meets a console already set up.
void start_with_break_typed(const std::vector<emulator::KeyEvent>& keys) {
  fresh_machine();
  console_start();
  test_support::set_cursor(0, 0);
  emulator::pc().on_program_end = report_at_end;
  for (const emulator::KeyEvent& key : keys)
    emulator::pc().type(key);
}

// The break prints ^C and a line end, which takes the cursor from 0,0 to 1,0, empties the buffer
// and exits with code 255. A read that returned would print its "delivered" line instead.
TEST(CtrlBreakDeathTest, EndsTheProgramAtTheNextKeyReadDroppingTypeAhead) {
  const std::vector<emulator::KeyEvent> keys = {ek::ctrl_break, ek::character('x'),
                                                ek::character('y')};
  EXPECT_EXIT(
      {
        start_with_break_typed(keys);
        const KeyCode key = read_key();
        std::fprintf(stderr, "delivered %04X\n", key);
      },
      ::testing::ExitedWithCode(255), "^\\[\\^C    \\] cursor 1,0 keys 0\n$");
  EXPECT_EXIT(
      {
        start_with_break_typed(keys);
        const uint8_t ch = read_char();
        std::fprintf(stderr, "delivered %02X\n", ch);
      },
      ::testing::ExitedWithCode(255), "^\\[\\^C    \\] cursor 1,0 keys 0\n$");
}

// The scan code of Left is already held in the console state when the break comes. read_char has
// to look for a break before handing it out, although that call needs no key from the buffer.
TEST(CtrlBreakDeathTest, EndsTheProgramBeforeTheSecondHalfOfAnExtendedKey) {
  EXPECT_EXIT(
      {
        start_with_break_typed({ek::left});
        std::fprintf(stderr, "first half %02X\n", read_char());
        emulator::pc().type(ek::ctrl_break);
        const uint8_t ch = read_char();
        std::fprintf(stderr, "delivered %02X\n", ch);
      },
      ::testing::ExitedWithCode(255), "^first half 00\n\\[\\^C    \\] cursor 1,0 keys 0\n$");
}

// Order in the buffer does not matter: the break is acted on before any key is taken, so the
// earlier a is dropped as well.
TEST(CtrlBreakDeathTest, AKeyTypedBeforeTheBreakIsNotDeliveredEither) {
  EXPECT_EXIT(
      {
        start_with_break_typed({ek::character('a'), ek::ctrl_break});
        const KeyCode key = read_key();
        std::fprintf(stderr, "delivered %04X\n", key);
      },
      ::testing::ExitedWithCode(255), "^\\[\\^C    \\] cursor 1,0 keys 0\n$");
}

// Output is shown first and the break checked after it, so ^C follows "hi" in the same row.
TEST(CtrlBreakDeathTest, EndsTheProgramAtTheNextConsoleOutput) {
  EXPECT_EXIT(
      {
        start_with_break_typed({ek::ctrl_break, ek::character('x')});
        (void)runtime::write(runtime::output, "hi");
        std::fprintf(stderr, "went on\n");
      },
      ::testing::ExitedWithCode(255), "^\\[hi\\^C  \\] cursor 1,0 keys 0\n$");
}

void writes_on_the_way_out() {
  (void)runtime::write(runtime::output, "bye");
}

// An exit step that writes goes through the break check once more: the break is over by then.
TEST(CtrlBreakDeathTest, EndsTheProgramOnceEvenWhenAnExitStepWrites) {
  // ^C and its line end put the cursor at 1,0, and "bye" moves it to 1,3. A break still pending
  // during the exit step would print a second ^C after "bye" and leave the cursor elsewhere.
  EXPECT_EXIT(
      {
        fresh_machine();
        runtime::exit_step = writes_on_the_way_out;
        console_start();
        test_support::set_cursor(0, 0);
        emulator::pc().on_program_end = report_at_end;
        emulator::pc().type(ek::ctrl_break);
        read_key();
      },
      ::testing::ExitedWithCode(255), "^\\[\\^C    \\] cursor 1,3 keys 0\n$");
}

// The "pending 1" line proves that the program kept running after the key was pressed and that the
// flag alone carried the break to the read.
TEST(CtrlBreakDeathTest, WaitsForTheNextKeyReadOrOutput) {
  EXPECT_EXIT(
      {
        start_with_break_typed({ek::ctrl_break});
        std::fprintf(stderr, "pending %d\n", console.break_pending);
        read_key();
      },
      ::testing::ExitedWithCode(255), "^pending 1\n\\[\\^C");
}

}  // namespace
}  // namespace kwcrt
