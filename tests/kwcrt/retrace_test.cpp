// Cell-by-cell retrace synchronisation of the direct output path.
//
// The emulated status port shows display and retrace in turn, each for a few reads, as a CGA's
// does. The test watches the stores themselves: the video page of the memory image is made
// read-only, each store into it traps, and the handler notes where the beam stood and whether
// interrupts were on at that moment; the store is then single-stepped with the page writable and
// the page protected again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "emulator/emulator.h"
#include "emulator/testing/testing.h"
#include "kwcrt/console_state.h"
#include "kwcrt/console_test_support.h"
#include "machine/machine.h"

namespace kwcrt {
namespace {

constexpr uintptr_t trap_flag = 0x100;

struct StoreWatch {
  uintptr_t page_begin;
  uintptr_t page_end;
  int cells;
  int cells_in_retrace;
  int cells_in_a_used_retrace;  // stored in the same retrace as the cell before
  int cells_with_interrupts_on;
  int last_retrace;
};

StoreWatch watch{};

void protect(int protection) {
  mprotect(reinterpret_cast<void*>(watch.page_begin), watch.page_end - watch.page_begin,
           protection);
}

void on_store(int, siginfo_t* info, void* context) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  if (address < watch.page_begin || address >= watch.page_end) std::_Exit(70);
  // A cell's store begins at its character byte, the even one; its attribute byte follows.
  if ((address - watch.page_begin) % 2 == 0) {
    ++watch.cells;
    if (emulator::testing::in_retrace()) {
      ++watch.cells_in_retrace;
      if (emulator::testing::retraces_begun() == watch.last_retrace)
        ++watch.cells_in_a_used_retrace;
      watch.last_retrace = emulator::testing::retraces_begun();
    }
    if (emulator::testing::interrupts_enabled()) ++watch.cells_with_interrupts_on;
  }
  protect(PROT_READ | PROT_WRITE);
  static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] |= trap_flag;
}

void after_store(int, siginfo_t*, void* context) {
  protect(PROT_READ);
  static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] &= ~trap_flag;
}

void watch_video_page() {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t video = reinterpret_cast<uintptr_t>(emulator::testing::memory()) + 0xB8000;
  watch.page_begin = video & ~(page - 1);
  watch.page_end = (video + 80 * 25 * 2 + page - 1) & ~(page - 1);
  struct sigaction action {};
  action.sa_flags = SA_SIGINFO;
  action.sa_sigaction = on_store;
  sigaction(SIGSEGV, &action, nullptr);
  action.sa_sigaction = after_store;
  sigaction(SIGTRAP, &action, nullptr);
  protect(PROT_READ);
}

struct RetraceCase {
  bool retrace_wait;
  const char* expected;  // the cells stored, and how and when
};

// With the wait, each cell waits for the end of the retrace under way (so no retrace takes two
// cells), then with interrupts off for the start of the next one; interrupts are back on after.
TEST(RetraceDeathTest, WithRetraceWaitEachCellIsStoredAloneInARetraceWithInterruptsOff) {
  const RetraceCase cases[] = {
      {true, "cells 11, in retrace 11, in a used retrace 0, interrupts on 0; after: on 1\n"},
      {false, "cells 11, in retrace 0, in a used retrace 0, interrupts on 11; after: on 1\n"},
  };
  for (const RetraceCase& row : cases) {
    EXPECT_EXIT(
        {
          emulator::Config config;
          config.adapter = emulator::Adapter::cga;
          test_support::fresh_console(config);
          console.retrace_wait = row.retrace_wait;
          test_support::set_cursor(3, 0);
          watch.last_retrace = -1;
          watch_video_page();
          // Runs broken by every kind of control character, without a scroll.
          test_support::write_to_console("ab\rcd\nef\bgh\aijk");
          protect(PROT_READ | PROT_WRITE);
          std::fprintf(stderr,
                       "cells %d, in retrace %d, in a used retrace %d, interrupts on %d; "
                       "after: on %d\n",
                       watch.cells, watch.cells_in_retrace, watch.cells_in_a_used_retrace,
                       watch.cells_with_interrupts_on, emulator::testing::interrupts_enabled());
          std::fflush(stderr);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), row.expected)
        << "retrace_wait " << row.retrace_wait;
  }
}

}  // namespace
}  // namespace kwcrt
