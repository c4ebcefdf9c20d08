// Cell-by-cell retrace synchronisation of the direct output path.
//
// The emulated status port reports retrace and display on alternate reads, so what matters is
// whether the last read before each store said "retrace". The test watches the stores
// themselves: the video page of the memory image is made read-only, each store into it traps,
// the handler notes the retrace state at that moment (two reads of the port give it and leave it
// as it was) and then ends the retrace (one more read), so that a cell stored without waiting
// for a new retrace start is seen as stored during display. The store is then single-stepped
// with the page writable and the page protected again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "emulator/emulator.h"
#include "kwcrt/console_state.h"
#include "kwcrt/console_test_support.h"
#include "machine/machine.h"

namespace kwcrt {
namespace {

constexpr uint16_t status_port = 0x3DA;
constexpr uintptr_t trap_flag = 0x100;

struct StoreWatch {
  uintptr_t page_begin;
  uintptr_t page_end;
  int cells;
  int cells_in_retrace;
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
    (void)machine::port_in(status_port);
    const bool retrace = machine::port_in(status_port) & 1;
    if (retrace) {
      ++watch.cells_in_retrace;
      (void)machine::port_in(status_port);  // the retrace is over after this one store
    }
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
  const uintptr_t video = reinterpret_cast<uintptr_t>(emulator::pc().memory()) + 0xB8000;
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
  const char* expected;  // cells stored, and how many of them during a retrace
};

TEST(RetraceDeathTest, WithRetraceWaitEveryCellIsStoredAfterARetraceBegins) {
  const RetraceCase cases[] = {
      {true, "cells 11 in retrace 11\n"},
      {false, "cells 11 in retrace 0\n"},
  };
  for (const RetraceCase& row : cases) {
    EXPECT_EXIT(
        {
          emulator::Config config;
          config.adapter = emulator::Adapter::cga;
          test_support::fresh_console(config);
          console.retrace_wait = row.retrace_wait;
          test_support::set_cursor(3, 0);
          watch_video_page();
          // Runs broken by every kind of control character, without a scroll.
          test_support::write_to_console("ab\rcd\nef\bgh\aijk");
          protect(PROT_READ | PROT_WRITE);
          std::fprintf(stderr, "cells %d in retrace %d\n", watch.cells, watch.cells_in_retrace);
          std::fflush(stderr);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), row.expected)
        << "retrace_wait " << row.retrace_wait;
  }
}

}  // namespace
}  // namespace kwcrt
