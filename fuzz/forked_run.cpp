// Program runs in a child process, with the child's coverage counters carried back.
#include "forked_run.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The inline 8-bit counters of -fsanitize=fuzzer; the linker defines the section's bounds. Absent
// (null) in a build without coverage.
extern "C" __attribute__((weak)) std::uint8_t __start___sancov_cntrs[];
extern "C" __attribute__((weak)) std::uint8_t __stop___sancov_cntrs[];

namespace fuzz {

namespace {

struct SharedPage {
  volatile int ended;
  volatile int exit_code;
};

SharedPage* shared = nullptr;
std::uint8_t* child_counters = nullptr;  // shared with the child, as long as the counters

std::size_t counter_count() {
  if (__start___sancov_cntrs == nullptr || __stop___sancov_cntrs == nullptr) return 0;
  return static_cast<std::size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
}

void* shared_memory(std::size_t bytes) {
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    std::perror("mmap");
    std::exit(1);
  }
  return memory;
}

}  // namespace

ForkedEnd run_forked(void (*body)(void* context), void* context, unsigned time_limit_seconds) {
  if (shared == nullptr) {
    shared = static_cast<SharedPage*>(shared_memory(sizeof(SharedPage)));
    if (counter_count() > 0)
      child_counters = static_cast<std::uint8_t*>(shared_memory(counter_count()));
  }
  shared->ended = 0;
  shared->exit_code = -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::abort();
  }
  if (pid == 0) {
    // The fuzzer's own handler of the alarm must not run in the child.
    signal(SIGALRM, SIG_DFL);
    alarm(time_limit_seconds);
    if (counter_count() > 0) std::memset(__start___sancov_cntrs, 0, counter_count());
    body(context);
    _exit(124);  // body did not end through child_ended
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  ForkedEnd end;
  if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  } else if (shared->ended) {
    end.ended = true;
    end.exit_code = shared->exit_code;
    for (std::size_t i = 0, n = counter_count(); i < n; ++i) {
      const unsigned sum = __start___sancov_cntrs[i] + child_counters[i];
      __start___sancov_cntrs[i] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
    }
  } else {
    end.status = WEXITSTATUS(status);
  }
  return end;
}

void child_ended(int exit_code) {
  if (counter_count() > 0) std::memcpy(child_counters, __start___sancov_cntrs, counter_count());
  shared->exit_code = exit_code;
  shared->ended = 1;
  _exit(0);
}

}  // namespace fuzz
