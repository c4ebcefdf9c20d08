// The signal mask of a write group, and the stop that waits for its end.
#include "host_io/write_group.h"

#include <initializer_list>

namespace host_io {
namespace {

volatile sig_atomic_t groups_open = 0;
// Written by a signal handler while a group is open, read once the group ends.
void (*volatile waiting_stop)() = nullptr;

struct LetThrough {
  bool given = false;
  sigset_t signals;
};
LetThrough let_through;

}  // namespace

void let_signals_through_write_groups(const sigset_t& signals) {
  let_through.signals = signals;
  let_through.given = true;
}

WriteGroup::WriteGroup() {
  sigset_t held;
  ::sigfillset(&held);
  // Faults of the program itself cannot wait.
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP})
    ::sigdelset(&held, fault);
  if (let_through.given) {
    for (int s = 1; s < NSIG; ++s) {
      if (::sigismember(&let_through.signals, s) == 1) ::sigdelset(&held, s);
    }
  }
  // Open before the mask changes: a let-through signal that comes at once already waits.
  groups_open = groups_open + 1;
  ::sigprocmask(SIG_BLOCK, &held, &before_);
}

WriteGroup::~WriteGroup() {
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
  groups_open = groups_open - 1;
  // A stop asked for before the count fell is seen here; one asked for after it runs at once.
  if (groups_open == 0 && waiting_stop != nullptr) {
    void (*stop)() = waiting_stop;
    waiting_stop = nullptr;
    stop();
  }
}

bool in_write_group() {
  return groups_open > 0;
}

void stop_after_write_group(void (*stop)()) {
  if (groups_open == 0) {
    stop();
    return;
  }
  waiting_stop = stop;
}

}  // namespace host_io
