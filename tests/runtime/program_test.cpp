// Program start and end. Each run ends its process, so the runs go through the scenario harness
// (a fresh process per run) or a death test; what happened shows as marks on the screen's top row.
#include "runtime/program.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "emulator/emulator.h"
#include "emulator/testing/testing.h"
#include "machine/machine.h"
#include "runtime/dos_call.h"
#include "runtime/text_file.h"
#include "scenario.h"

namespace runtime {
namespace {

// ---------------------------------------------------------------- marks on the screen

int next_mark_column = 0;

// Writes one text cell: the character in the low byte, attribute 07 in the high byte. A cell takes
// two bytes, so the fourth mark goes to offset 6. Because marks go straight to screen memory,
// their order is the order in which things happened, whatever text is still in a buffer.
void mark(uint8_t c) {
  machine::write_word(0xB800, static_cast<uint16_t>(2 * next_mark_column++),
                      static_cast<uint16_t>(0x0700 | c));
}

// Runs entry as the whole program in a process of its own, so next_mark_column and exit_step start
// fresh each time. The time limit turns an end that never finishes into a failed check.
tests::Result run(void (*entry)()) {
  tests::Scenario s;
  s.entry = entry;
  s.time_limit = std::chrono::milliseconds(5000);
  return tests::run(s);
}

// ---------------------------------------------------------------- the chain of exit steps

ExitStep before_a = nullptr;
ExitStep before_b = nullptr;
ExitStep before_c = nullptr;

// A step puts what was installed before it back into exit_step; that is how the end of the program
// finds the next one to run.
void step_a() {
  mark('A');
  exit_step = before_a;
}

void step_b() {
  mark('B');
  exit_step = before_b;
}

// Installs a step of its own on the way out, which goes on with the rest of the chain.
void step_d() {
  mark('D');
  exit_step = before_c;
}

// Leaves step_d in exit_step in place of its own predecessor. step_d then hands on before_c, which
// is step_b, so the chain goes on without losing a step.
void step_c() {
  mark('C');
  exit_step = step_d;
}

// Each step saves the current exit_step before replacing it, and the order matters: before_b
// becomes step_a and before_c becomes step_b.
void install_a_b_c() {
  before_a = exit_step;
  exit_step = step_a;
  before_b = exit_step;
  exit_step = step_b;
  before_c = exit_step;
  exit_step = step_c;
}

TEST(ProgramEnd, RunsTheExitStepsLastInstalledFirst) {
  tests::Result r = run(install_a_b_c);  // returns: the program ends with exit code 0
  ASSERT_TRUE(r.ended) << r.describe();
  EXPECT_EQ(r.exit_code, 0);
  // C was installed last and runs first, D is the step it added, and then come B and A.
  EXPECT_EQ(tests::row(r.final_screen, 0), "CDBA");
}

// The rest of the chain has to be put back before end_program, since nothing after that call would
// run.
void step_ending_again() {
  mark('E');
  exit_step = before_b;
  end_program(7);
}

void ends_from_an_exit_step() {
  before_a = exit_step;
  exit_step = step_a;
  before_b = exit_step;
  exit_step = step_ending_again;
  end_program(3);
}

TEST(ProgramEnd, AnExitStepThatEndsTheProgramAgainLetsTheChainFinish) {
  tests::Result r = run(ends_from_an_exit_step);
  ASSERT_TRUE(r.ended) << r.describe();
  // The second call's 7 replaces the 3 the program first ended with, and the steps still waiting
  // run once: E, then A.
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_EQ(tests::row(r.final_screen, 0), "EA");
}

// ---------------------------------------------------------------- closing the standard streams

uint16_t show_buffer(FileVar& f) {
  // Shows the characters waiting in the buffer and then empties it, so a later transfer does not
  // show them a second time.
  for (uint16_t i = 0; i < f.position; ++i)
    mark(f.buffer[i]);
  f.position = 0;
  return 0;
}

uint16_t nothing(FileVar&) {
  return 0;
}

uint16_t output_closed(FileVar&) {
  mark('O');
  return 0;
}

uint16_t input_closed(FileVar&) {
  mark('I');
  return 0;
}

uint16_t screen_open(FileVar& f) {
  // Opening has already set the mode when it calls this, so one function serves both streams:
  // input gets a transfer that delivers nothing, output one that shows its buffer.
  f.transfer = f.mode == FileMode::reading ? nothing : show_buffer;
  f.flush = nothing;  // so that the end of the program is what shows the output
  f.close = f.mode == FileMode::reading ? input_closed : output_closed;
  return 0;
}

// Leaves the variable closed and ready to open, with its own buffer, but with screen_open where
// binding to a name would put the file functions. transfer, flush and close are filled in only
// when the stream is opened.
void connect_to_screen(FileVar& f) {
  f.mode = FileMode::closed;
  f.capacity = text_buffer_size;
  f.buffer = f.own_buffer;
  f.open = screen_open;
  f.name[0] = 0;
}

// Writing must still work while the exit steps run. The "!" goes into the buffer behind "xyz",
// whereas the S appears at once.
void step_writing_output() {
  static_cast<void>(write(output, "!"));
  mark('S');
}

void leaves_output_buffered() {
  connect_to_screen(input);
  static_cast<void>(open_for_reading(input));
  connect_to_screen(output);
  static_cast<void>(open_for_writing(output));
  static_cast<void>(write(output, "xyz"));
  exit_step = step_writing_output;
  end_program(5);
}

TEST(ProgramEnd, ClosesOutputThenInputAfterTheExitSteps) {
  tests::Result r = run(leaves_output_buffered);
  ASSERT_TRUE(r.ended) << r.describe();
  EXPECT_EQ(r.exit_code, 5);
  // S comes first because the step runs before the streams are closed. Closing output then shows
  // the waiting "xyz!" and marks O, and input follows with I.
  EXPECT_EQ(tests::row(r.final_screen, 0), "Sxyz!OI");
}

// The console's output checks for Ctrl-Break after every transfer and may end the program while
// the end is closing that very stream.
uint16_t show_and_end(FileVar& f) {
  // The buffer is shown and emptied before the program is ended from inside the transfer.
  // end_program does not come back, so no value is returned.
  show_buffer(f);
  end_program(9);
}

uint16_t ending_open(FileVar& f) {
  f.transfer = show_and_end;
  f.flush = nothing;
  f.close = output_closed;
  return 0;
}

void output_ends_the_program_while_closed() {
  connect_to_screen(output);
  output.open = ending_open;
  static_cast<void>(open_for_writing(output));
  static_cast<void>(write(output, "ab"));
  end_program(0);
}

// "ab" appears once and there is no O: the close under way is abandoned in its transfer, and the
// second end neither resumes nor repeats it. The exit code is the later 9, not 0.
TEST(ProgramEnd, AnEndWhileTheStreamsAreClosedDoesNotCloseThemAgain) {
  tests::Result r = run(output_ends_the_program_while_closed);
  ASSERT_TRUE(r.ended) << r.describe();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 9);
  EXPECT_EQ(tests::row(r.final_screen, 0), "ab");
}

// ---------------------------------------------------------------- interrupt vectors

struct Vectors {
  machine::FarPointer break_vector, ctrl_c, critical_error;
};

Vectors vectors_now() {
  auto at = [](uint8_t number) {
    return machine::FarPointer{machine::read_word(0, static_cast<uint16_t>(number * 4)),
                               machine::read_word(0, static_cast<uint16_t>(number * 4 + 2))};
  };
  return Vectors{at(0x1B), at(0x23), at(0x24)};
}

bool same(machine::FarPointer a, machine::FarPointer b) {
  return a.offset == b.offset && a.segment == b.segment;
}

bool same(const Vectors& a, const Vectors& b) {
  return same(a.break_vector, b.break_vector) && same(a.ctrl_c, b.ctrl_c) &&
         same(a.critical_error, b.critical_error);
}

// Filled in by the death test before the program starts. It is global because the program's entry
// takes no arguments.
Vectors at_load{};

void break_handler(machine::Registers&) {}

void changes_the_break_vector() {
  Vectors running = vectors_now();
  // The program's own Ctrl-C and critical-error handlers must be in place by the time the entry
  // runs.
  bool handlers_installed = !same(running.ctrl_c, at_load.ctrl_c) &&
                            !same(running.critical_error, at_load.critical_error);
  machine::FarPointer handler = machine::handler_vector(break_handler);
  machine::Registers r{};
  // DOS function 25h sets the vector of the interrupt in al, here 1Bh, to ds:dx.
  r.ax = 0x251B;
  r.ds = handler.segment;
  r.ds_given = true;
  r.dx = handler.offset;
  dos_call(r);
  // Ends with 4 only if the handlers were installed and the break vector really changed. Otherwise
  // "restored" would prove nothing, and the 1 makes the test fail.
  end_program(handlers_installed && !same(vectors_now().break_vector, at_load.break_vector) ? 4
                                                                                            : 1);
}

TEST(ProgramEndDeathTest, PutsBackTheVectorsSavedAtTheStart) {
  // The statement runs in a child process, so the reset PC and the hook do not reach other tests.
  // The vectors are recorded after the reset and before run_program, which is the state the end
  // has to bring back.
  EXPECT_EXIT(
      {
        emulator::pc().reset(emulator::Config{});
        at_load = vectors_now();
        emulator::testing::program_end_hook() = [](uint8_t exit_code) {
          // The hook looks at the vectors as the program leaves them. The result goes to stderr,
          // where the death test looks for it, and is flushed because _Exit need not do so.
          std::fprintf(stderr, "vectors %s\n", same(vectors_now(), at_load) ? "restored" : "left");
          std::fflush(stderr);
          std::_Exit(exit_code);
        };
        run_program(changes_the_break_vector);
      },
      ::testing::ExitedWithCode(4), "vectors restored");
}

}  // namespace
}  // namespace runtime
