// Program start and end: saved vectors, the chain of exit steps, the standard streams.
#include "runtime/program.h"

#include "machine/machine.h"
#include "runtime/dos_call.h"
#include "runtime/text_file.h"

namespace runtime {

ExitStep exit_step = nullptr;

namespace {

// The vectors the program changes while it runs: Ctrl-Break (the console's handler), Ctrl-C and
// critical error (install_dos_handlers). They are put back at the end so that DOS and the next
// program never jump into a program that is gone.
constexpr uint8_t saved_vector_numbers[] = {0x1B, 0x23, 0x24};
constexpr int saved_vector_count = sizeof(saved_vector_numbers);

struct SavedVectors {
  bool taken;  // false until run_program has read them: nothing to put back before that
  machine::FarPointer vectors[saved_vector_count];
};

SavedVectors saved{};

// How far the end of the program has got. An exit step, or the console's output while the
// streams are closed, may end the program again (a Ctrl-Break noticed during the last output);
// such a nested end goes on from where the first one stands instead of repeating its stages.
struct EndState {
  bool streams_closing;
  bool vectors_restoring;
};

EndState end_state{};

void save_vectors() {
  for (int i = 0; i < saved_vector_count; ++i) {
    saved.vectors[i] = get_vector(saved_vector_numbers[i]);
  }
  saved.taken = true;
}

void restore_vectors() {
  if (!saved.taken) return;
  for (int i = 0; i < saved_vector_count; ++i) {
    set_vector(saved_vector_numbers[i], saved.vectors[i]);
  }
}

// Each step is taken off the chain before it runs, so a step runs at most once even when it
// ends the program itself; a step that replaced another makes that one current again.
void run_exit_steps() {
  while (exit_step != nullptr) {
    ExitStep step = exit_step;
    exit_step = nullptr;
    step();
  }
}

// Output first: what is still buffered reaches the screen before anything else happens.
void close_standard_streams() {
  if (output.mode != FileMode::closed) static_cast<void>(close(output));
  if (input.mode != FileMode::closed) static_cast<void>(close(input));
}

}  // namespace

void run_program(void (*program_main)()) {
  save_vectors();
  install_dos_handlers();
  program_main();
  end_program(0);
}

void end_program(uint8_t exit_code) {
  run_exit_steps();
  if (!end_state.streams_closing) {
    end_state.streams_closing = true;
    close_standard_streams();
  }
  if (!end_state.vectors_restoring) {
    end_state.vectors_restoring = true;
    restore_vectors();
  }
  machine::end_program(exit_code);
}

}  // namespace runtime
