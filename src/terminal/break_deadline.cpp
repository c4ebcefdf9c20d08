// A break's deadline: a timer whose SIGTERM ends a run that did not take the break in time.
#include "terminal/break_deadline.h"

#include <time.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "host_io/write_group.h"

namespace terminal {
namespace {

timer_t deadline_timer{};
bool prepared = false;
volatile sig_atomic_t started = 0;
void (*stop_run)() = nullptr;
// Told apart from a SIGTERM that someone sends by its value, which only this timer carries.
int deadline_marker;

// Said once, when a break has to wait for a group of writes to reach the medium.
void tell_about_the_writes_in_progress() {
  static volatile sig_atomic_t told = 0;
  if (told || !host_io::in_write_group()) return;
  told = 1;
  write_to_stderr(
      "quorvel: the run ends once the writes in progress are on the disk, so that its file "
      "system stays whole (on a slow disk that takes a while)\n");
}

}  // namespace

void prepare_break_deadline(void (*stop)()) {
  if (prepared) return;
  // Their handlers only take note, and the deadline's stop waits for the end of a group.
  sigset_t break_signals;
  sigemptyset(&break_signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&break_signals, s);
  host_io::let_signals_through_write_groups(break_signals);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGTERM;
  event.sigev_value.sival_ptr = &deadline_marker;
  prepared = ::timer_create(CLOCK_MONOTONIC, &event, &deadline_timer) == 0;
  stop_run = stop;
}

void start_break_deadline() {
  tell_about_the_writes_in_progress();
  if (!prepared || started) return;
  started = 1;
  itimerspec when{};
  when.it_value.tv_sec = break_deadline_ms / 1000;
  when.it_value.tv_nsec = (break_deadline_ms % 1000) * 1000000L;
  ::timer_settime(deadline_timer, 0, &when, nullptr);
}

bool is_break_deadline(const siginfo_t* info) {
  if (info == nullptr || info->si_code != SI_TIMER || info->si_value.sival_ptr != &deadline_marker)
    return false;
  if (stop_run != nullptr) {
    tell_about_the_writes_in_progress();
    host_io::stop_after_write_group(stop_run);
  }
  return true;
}

void write_to_stderr(const char* text) {
  std::size_t length = std::strlen(text);
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

}  // namespace terminal
