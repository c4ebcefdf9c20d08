// The terminal as the PC's keyboard and screen, and given back in every way a run can end.
#include "terminal/terminal_session.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "terminal/break_deadline.h"
#include "terminal/final_screen.h"

namespace terminal {

namespace {

// Set by the signal handlers, acted on in poll, wait and tick.
volatile sig_atomic_t break_requested = 0;
volatile sig_atomic_t resize_requested = 0;
volatile sig_atomic_t end_signal = 0;  // a signal that ends the run; 0 when none came

// Signals that ask for a break: the program ends as after Ctrl-Break, with exit code 255.
constexpr int break_signals[] = {SIGINT, SIGTERM, SIGHUP};
// Faults of the program's own code (and the traps a debugger or a system-call filter sets),
// acted on at once in the handler: the code that raised them cannot be trusted to go on.
constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
// Every other signal whose default action ends the process (the real-time ones come on top).
// The run stops as after Ctrl-Break, at the program's next key read or output, where the drive
// is in one of the states a break leaves; the terminal is given back and the signal then ends
// the process with its default action, so the shell sees it as usual (128 + its number).
constexpr int end_signals[] = {SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM, SIGPIPE,   SIGXCPU,
                               SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSTKFLT, SIGPWR};

// What a crash handler needs to give the terminal back, prepared while nothing has gone wrong.
struct CrashRestore {
  bool armed = false;
  termios saved_mode{};
  char reset[256] = {};
  std::size_t reset_length = 0;
  const ScreenPainter* painter = nullptr;
};
CrashRestore crash_restore;
char crash_text[256 * 1024];  // room for 50 rows of 80 cells, each with its own colours

// A run that has not ended this long after such a signal (a program that neither reads a key nor
// writes) is ended by the signal wherever it stands.
constexpr auto end_signal_grace = std::chrono::seconds(5);

// While the program runs, at most this long passes between two looks at the terminal.
constexpr auto look_interval = std::chrono::milliseconds(20);
// ... and between two drawings of the screen while the program works without waiting for a key.
constexpr auto paint_interval = std::chrono::milliseconds(100);

void on_break_signal(int, siginfo_t* info, void*) {
  if (is_break_deadline(info)) return;
  break_requested = 1;
  start_break_deadline();
}
void on_resize_signal(int) {
  resize_requested = 1;
}
void on_end_signal(int signal_number) {
  if (end_signal == 0) end_signal = signal_number;
}

// The signals that the handlers above turn into flags: blocked from the look at the flags until
// the wait for input begins.
sigset_t flag_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : break_signals)
    sigaddset(&set, s);
  for (int s : end_signals)
    sigaddset(&set, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
    sigaddset(&set, s);
  sigaddset(&set, SIGWINCH);
  return set;
}

void write_all(const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, length);
    if (written <= 0) return;
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Gives the terminal its mode back and prints the last screen drawn, from a signal handler.
void restore_at_once() {
  if (crash_restore.armed) {
    crash_restore.armed = false;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &crash_restore.saved_mode);
    write_all(crash_restore.reset, crash_restore.reset_length);
    const emulator::Screen& shown = crash_restore.painter->shown();
    if (shown.text_mode && !shown.cells.empty()) {
      const std::size_t length =
          render_final_screen(shown.cells.data(), shown.rows, shown.columns, shown.monochrome(),
                              crash_restore.painter->depth(), true, crash_text, sizeof crash_text,
                              crash_restore.painter->unicode());
      write_all(crash_text, length);
    }
  }
}

// A crash of the program code: the terminal is given back, then the signal takes its ordinary
// course (a core dump, the shell's message).
void on_crash_signal(int signal_number) {
  restore_at_once();
  ::raise(signal_number);  // the handler was installed with SA_RESETHAND
}

// A break that the program did not take in time: the run ends where it stands.
void stop_at_deadline() {
  restore_at_once();
  write_to_stderr("quorvel: the run was busy and did not take the break in time; it was ended\n");
  ::_exit(break_exit_code);
}

void add_reset_capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  const std::size_t length = std::strlen(value);
  if (crash_restore.reset_length + length >= sizeof crash_restore.reset) return;
  std::memcpy(crash_restore.reset + crash_restore.reset_length, value, length);
  crash_restore.reset_length += length;
}

void install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

void install_break_handler(int signal_number) {
  struct sigaction action {};
  action.sa_sigaction = on_break_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  sigaction(signal_number, &action, nullptr);
}

bool utf8_locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0);
}

}  // namespace

bool TerminalSession::start(std::string& error) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return false;
  }
  // The locale says what the terminal shows: UTF-8, or else only the line-drawing set and ASCII.
  std::setlocale(LC_ALL, "");
  const bool unicode = utf8_locale();

  ::tcgetattr(STDIN_FILENO, &crash_restore.saved_mode);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot drive the terminal type ") + (term ? term : "(TERM not set)");
    return false;
  }
  set_term(screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  painter_.start(unicode);

  add_reset_capability("sgr0");
  add_reset_capability("cnorm");
  add_reset_capability("rmcup");
  crash_restore.painter = &painter_;
  crash_restore.armed = true;

  prepare_break_deadline(stop_at_deadline);
  for (int s : break_signals)
    install_break_handler(s);
  // The program goes on until its next key read or output: calls in between are resumed.
  for (int s : end_signals)
    install(s, on_end_signal, SA_RESTART);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
    install(s, on_end_signal, SA_RESTART);
  install(SIGWINCH, on_resize_signal, 0);
  for (int s : crash_signals)
    install(s, on_crash_signal, SA_RESETHAND | SA_NODEFER);
  started_ = true;
  return true;
}

void TerminalSession::finish() {
  give_back();
  end_by_pending_signal();
}

void TerminalSession::give_back() {
  if (!started_ || finished_) return;
  finished_ = true;
  crash_restore.armed = false;
  const emulator::Screen screen = pc_.screen();
  const ColourDepth depth = painter_.depth();
  endwin();
  std::fflush(stdout);
  if (screen.text_mode && !screen.cells.empty()) {
    std::vector<char> text(final_screen_room(screen.rows, screen.columns));
    const std::size_t length = render_final_screen(
        screen.cells.data(), screen.rows, screen.columns, screen.monochrome(), depth,
        ::isatty(STDOUT_FILENO) != 0, text.data(), text.size(), painter_.unicode());
    write_all(text.data(), length);
  }
}

void TerminalSession::end_by_pending_signal() {
  const int signal_number = end_signal;
  if (signal_number == 0) return;
  give_back();
  std::fflush(stdout);
  install(signal_number, SIG_DFL, 0);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  // A signal whose default action is no end after all (none of ours): end as it would.
  std::_Exit(128 + signal_number);
}

void TerminalSession::handle_signals() {
  if (end_signal != 0) {
    if (!ending_) {
      ending_ = true;
      ending_since_ = Clock::now();
      pc_.type(emulator::keys::ctrl_break);
    } else if (Clock::now() - ending_since_ >= end_signal_grace) {
      end_by_pending_signal();
    }
  }
  if (break_requested) {
    break_requested = 0;
    pc_.type(emulator::keys::ctrl_break);
  }
  if (resize_requested) {
    resize_requested = 0;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    painter_.invalidate();
    paint();
  }
}

void TerminalSession::take_input(int timeout_ms) {
  if (terminal_gone_) return;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  int ready;
  if (timeout_ms != 0) {
    // Signals are let through only while waiting, so that one arriving between the look at the
    // flags and the start of the wait still ends the wait.
    static const sigset_t blocked = flag_signals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    if (break_requested || resize_requested || (end_signal && !ending_)) {
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      return;
    }
    timespec timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    ready = ::ppoll(&input, 1, timeout_ms < 0 ? nullptr : &timeout, &previous);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  } else {
    ready = ::poll(&input, 1, 0);
  }
  std::vector<emulator::KeyEvent> keys;
  if (ready > 0) {
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) {
      translator_.feed(std::string_view(buffer, static_cast<std::size_t>(count)), keys);
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal has gone (hang-up): end the run as a break, as SIGHUP would.
      terminal_gone_ = true;
      break_requested = 1;
    }
  }
  // Bytes held back for the rest of a sequence that has not come in time are keys of their own:
  // a lone ESC reaches the program within the timeout, whether it waits or works.
  if (translator_.holding()) {
    const auto now = Clock::now();
    if (!holding_) holding_ = true, holding_since_ = now;
    if ((ready == 0 && timeout_ms != 0) ||
        now - holding_since_ >= std::chrono::milliseconds(sequence_timeout_ms)) {
      translator_.flush(keys);
    }
  }
  if (!translator_.holding()) holding_ = false;
  for (const emulator::KeyEvent& key : keys) {
    if (key.kind == emulator::KeyEvent::Kind::ctrl_break) {
      // A break does not queue behind keys typed ahead: the BIOS acts on it at once.
      pc_.type(key);
    } else {
      queued_.push_back(key);
    }
  }
}

void TerminalSession::deliver() {
  constexpr int bios_buffer_keys = 15;
  if (queued_.empty()) return;
  // Nothing is answered blind: while the terminal cannot show the screen, keys wait for a resize
  // that makes room (breaks do not wait; they only end the run).
  if (first_shown_row(pc_.screen(), LINES, COLS) < 0) return;
  while (!queued_.empty() && pc_.keys_waiting() < bios_buffer_keys) {
    pc_.type(queued_.front());
    queued_.pop_front();
  }
}

void TerminalSession::paint() {
  painter_.paint(pc_.screen());
  last_paint_ = Clock::now();
}

void TerminalSession::poll() {
  handle_signals();
  deliver();
  const auto now = Clock::now();
  if (now - last_look_ >= look_interval) {
    last_look_ = now;
    take_input(0);
    deliver();
  }
}

void TerminalSession::wait() {
  for (;;) {
    handle_signals();
    deliver();
    if (pc_.keys_waiting() > 0) return;
    paint();
    if (terminal_gone_) {
      // Nobody can answer any more; keep offering the break without spinning.
      ::usleep(100000);
      break_requested = 1;
      continue;
    }
    // After a signal that ends the process the wait is short, so that the grace time is kept.
    take_input(translator_.holding() ? sequence_timeout_ms : ending_ ? 100 : -1);
  }
}

void TerminalSession::bell() {
  // What was written before the bell is seen before it sounds.
  paint();
  beep();
}

void TerminalSession::tick() {
  const auto now = Clock::now();
  if (now - last_look_ < look_interval) return;
  last_look_ = now;
  handle_signals();
  take_input(0);
  deliver();
  if (now - last_paint_ >= paint_interval) paint();
}

}  // namespace terminal
