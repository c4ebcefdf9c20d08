// Counts, faults and actions planned for DOS requests: they live in DOS's request watch, which
// exists only once a test has planned something.
#include <utility>

#include "emulator/dos_kernel/dos_state.h"
#include "emulator/testing/testing.h"

namespace emulator::testing {
namespace {

dos_kernel::RequestWatch& watch() {
  std::unique_ptr<dos_kernel::RequestWatch>& watch = dos_kernel::dos_state.watch;
  if (!watch) watch = std::make_unique<dos_kernel::RequestWatch>();
  return *watch;
}

}  // namespace

void count_file_requests() {
  watch();
}

int file_requests() {
  return dos_kernel::dos_state.watch ? dos_kernel::dos_state.watch->file_requests : 0;
}

void fail_request(int n, std::uint16_t error_code) {
  dos_kernel::RequestWatch& w = watch();
  if (n < 1) return;
  w.failing_requests[w.file_requests + n] = error_code;
}

void fail_function(std::uint8_t ah, std::uint16_t error_code) {
  watch().failing_functions[ah] = error_code;
}

void before_request(std::uint8_t ah, std::optional<std::uint8_t> al, std::function<void()> action) {
  watch().hooks.push_back(dos_kernel::RequestHook{ah, al, std::move(action)});
}

}  // namespace emulator::testing
