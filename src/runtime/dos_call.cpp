// DOS requests as the program makes them, and the handlers that keep DOS's own questions away.
#include "runtime/dos_call.h"

namespace runtime {
namespace {

// DOS function numbers used here.
constexpr uint8_t dos_interrupt = 0x21;
constexpr uint8_t get_vector_function = 0x35;
constexpr uint8_t set_vector_function = 0x25;
constexpr uint8_t critical_error_interrupt = 0x24;
constexpr uint8_t ctrl_c_interrupt = 0x23;

// The critical-error handler's answer: fail the request, so that it returns to the program
// with the carry flag set instead of asking the user or ending the program.
constexpr uint8_t answer_fail = 3;

// What the critical-error handler saw during the request in progress.
struct CriticalErrorState {
  bool seen;
  uint8_t code;  // low byte of DI: 0 write-protected, 2 not ready, 12 general failure, ...
};

CriticalErrorState critical_error{};

void critical_error_handler(machine::Registers& r) {
  critical_error.seen = true;
  critical_error.code = static_cast<uint8_t>(r.di & 0xFF);
  r.al = answer_fail;
}

// DOS calls interrupt 23h when it notices Ctrl-C. Returning without a change lets DOS go on with
// the request; the console's own break check decides when the program ends.
void ctrl_c_handler(machine::Registers&) {}

}  // namespace

void dos_call(machine::Registers& r) {
  critical_error.seen = false;
  machine::call_interrupt(dos_interrupt, r);
  if (r.carry && critical_error.seen) {
    r.ax = static_cast<uint16_t>(critical_error_base + critical_error.code);
  }
  critical_error.seen = false;
}

machine::FarPointer get_vector(uint8_t number) {
  machine::Registers r{};
  r.ah = get_vector_function;
  r.al = number;
  dos_call(r);
  return machine::FarPointer{r.bx, r.es};
}

void set_vector(uint8_t number, machine::FarPointer vector) {
  machine::Registers r{};
  r.ah = set_vector_function;
  r.al = number;
  r.ds = vector.segment;
  r.ds_given = true;
  r.dx = vector.offset;
  dos_call(r);
}

void install_dos_handlers() {
  set_vector(critical_error_interrupt, machine::handler_vector(critical_error_handler));
  set_vector(ctrl_c_interrupt, machine::handler_vector(ctrl_c_handler));
}

}  // namespace runtime
