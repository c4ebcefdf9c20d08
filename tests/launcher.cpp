// The launcher process that forks one child per scenario run, and the run in that child.
#include "launcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "emulator/core/emulator.h"
#include "emulator/dry_run.h"
#include "emulator/testing/testing.h"
#include "runtime/program.h"

namespace tests::launcher {
namespace {

// Time the launcher is given beyond a run's own limit before the test process gives up on it.
constexpr std::int64_t launcher_grace_ms = 10000;

// ---------------------------------------------------------------- the child: one program run

struct ChildState {
  int report_fd = -1;
  emulator::testing::ScriptedKeySource* keys = nullptr;
};

ChildState child;

void send_report(bool ended, int exit_code, bool keys_ran_out) {
  RunReport report;
  report.ended = ended;
  report.exit_code = exit_code;
  report.keys_ran_out = keys_ran_out;
  if (child.keys != nullptr) report.screens = child.keys->screens();
  emulator::Pc& pc = emulator::pc();
  report.final_screen = pc.screen();
  report.bells = emulator::testing::bell_count();
  report.file_requests = emulator::testing::file_requests();
  report.open_handles = emulator::testing::open_handles();
  for (int drive = 0; drive < emulator::drive_count; ++drive)
    report.dry_run_changes[drive] = emulator::dry_run_changes(drive);
  wire::send_message(child.report_fd, wire::encode(report));
}

[[noreturn]] void run_child(const wire::RunRequest& request, int report_fd) {
  child.report_fd = report_fd;
  emulator::Pc& pc = emulator::pc();
  pc.reset(request.config);
  plan_faults(request.faults);
  child.keys = new emulator::testing::ScriptedKeySource(request.keys);
  child.keys->on_out_of_keys = [] {
    send_report(false, -1, true);
    _exit(emulator::abandoned_run_exit_code);
  };
  pc.set_key_source(child.keys);
  pc.on_program_end = [](std::uint8_t exit_code) {
    send_report(true, exit_code, false);
    _exit(exit_code);
  };
  runtime::run_program(reinterpret_cast<void (*)()>(request.entry));
}

// ---------------------------------------------------------------- the launcher process

// Waits for the child's end until the deadline; kills it when the deadline passes.
void wait_for(pid_t pid, std::int64_t deadline_ms, wire::LauncherAnswer& answer) {
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (wire::now_ms() >= deadline_ms) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      answer.timed_out = true;
      return;
    }
    usleep(1000);
  }
  if (WIFSIGNALED(status)) {
    answer.signalled = true;
    answer.status = WTERMSIG(status);
  } else {
    answer.status = WEXITSTATUS(status);
  }
}

wire::LauncherAnswer run_request(const wire::RunRequest& request, int command_fd, int answer_fd) {
  wire::LauncherAnswer answer;
  int report[2];
  if (pipe(report) != 0) {
    answer.signalled = true;
    return answer;
  }
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    close(command_fd);
    close(answer_fd);
    run_child(request, report[1]);
  }
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    answer.signalled = true;
    return answer;
  }
  std::int64_t deadline = wire::now_ms() + request.time_limit_ms;
  // Reading while the child runs keeps a large report from filling the pipe and stopping it.
  std::optional<std::string> bytes = wire::receive_message(report[0], deadline);
  close(report[0]);
  if (bytes) answer.report = *bytes;
  wait_for(pid, deadline, answer);
  return answer;
}

[[noreturn]] void launcher_main(int command_fd, int answer_fd) {
  for (;;) {
    std::optional<std::string> message = wire::receive_message(command_fd, -1);
    if (!message) _exit(0);  // the test process has gone or stopped us
    wire::LauncherAnswer answer;
    if (std::optional<wire::RunRequest> request = wire::decode_request(*message)) {
      answer = run_request(*request, command_fd, answer_fd);
    } else {
      answer.signalled = true;
    }
    if (!wire::send_message(answer_fd, wire::encode(answer))) _exit(0);
  }
}

// ---------------------------------------------------------------- the test process's side

struct Link {
  pid_t pid = -1;
  int command_fd = -1;
  int answer_fd = -1;
};

Link link;

class LauncherEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { start(); }
  void TearDown() override { stop(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new LauncherEnvironment);

}  // namespace

void start() {
  if (link.pid > 0) return;
  // A launcher that has died must not take the test process with it on the next write.
  signal(SIGPIPE, SIG_IGN);
  int command[2];
  int answer[2];
  if (pipe(command) != 0) return;
  if (pipe(answer) != 0) {
    close(command[0]);
    close(command[1]);
    return;
  }
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(command[1]);
    close(answer[0]);
    launcher_main(command[0], answer[1]);
  }
  close(command[0]);
  close(answer[1]);
  if (pid < 0) {
    close(command[1]);
    close(answer[0]);
    return;
  }
  link = Link{pid, command[1], answer[0]};
}

void stop() {
  if (link.pid <= 0) return;
  close(link.command_fd);
  close(link.answer_fd);
  int status = 0;
  waitpid(link.pid, &status, 0);
  link = Link{};
}

wire::LauncherAnswer run(const wire::RunRequest& request, std::string& problem) {
  start();
  wire::LauncherAnswer answer;
  answer.signalled = true;
  if (link.pid <= 0) {
    problem = "the launcher process could not be started";
    return answer;
  }
  std::optional<std::string> bytes;
  if (wire::send_message(link.command_fd, wire::encode(request))) {
    bytes = wire::receive_message(link.answer_fd,
                                  wire::now_ms() + request.time_limit_ms + launcher_grace_ms);
  }
  std::optional<wire::LauncherAnswer> decoded;
  if (bytes) decoded = wire::decode_answer(*bytes);
  if (!decoded) {
    problem = "the launcher process stopped answering";
    kill(link.pid, SIGKILL);
    stop();
    return answer;
  }
  return *decoded;
}

}  // namespace tests::launcher
