// What passes between the test process, the launcher and the child that runs the program: a
// run request one way, the child's report the other, as plain bytes through pipes.
#ifndef QUORVEL_TESTS_WIRE_H
#define QUORVEL_TESTS_WIRE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "scenario.h"

namespace tests::wire {

struct RunRequest {
  // The entry's address: valid in the launcher and its children, which are forks of this process.
  std::uintptr_t entry = 0;
  emulator::Config config;
  std::vector<emulator::KeyEvent> keys;
  // Each action's address is valid in the children, like the entry's.
  Faults faults;
  std::int64_t time_limit_ms = 0;
};

// The child sends a RunReport (scenario.h) when the program ends or the keys run out.

// How the child's process ended, as the launcher saw it.
struct LauncherAnswer {
  bool timed_out = false;
  bool signalled = false;
  int status = 0;      // exit code, or the signal's number
  std::string report;  // the child's report bytes; empty when it sent none
};

std::string encode(const RunRequest& request);
std::optional<RunRequest> decode_request(const std::string& bytes);
std::string encode(const RunReport& report);
std::optional<RunReport> decode_report(const std::string& bytes);
std::string encode(const LauncherAnswer& answer);
std::optional<LauncherAnswer> decode_answer(const std::string& bytes);

// Framed messages on a file descriptor: a 32-bit length, then the bytes. Reading gives up at
// `deadline_ms` (milliseconds of CLOCK_MONOTONIC; negative: no deadline) or at end of input.
bool send_message(int fd, const std::string& bytes);
std::optional<std::string> receive_message(int fd, std::int64_t deadline_ms);
std::int64_t now_ms();

}  // namespace tests::wire

#endif
