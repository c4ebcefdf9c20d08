// Counts, faults and actions planned for DOS requests: they live in DOS's request watch, which
// exists only once a test has planned something.
#include <utility>

#include "emulator/dos/dos_state.h"
#include "emulator/testing/testing.h"

namespace emulator::testing {
namespace {

dos::RequestWatch& watch() {
  std::unique_ptr<dos::RequestWatch>& watch = dos::dos_state.watch;
  if (!watch) watch = std::make_unique<dos::RequestWatch>();
  return *watch;
}

}  // namespace

void count_file_requests() {
  watch();
}

int file_requests() {
  return dos::dos_state.watch ? dos::dos_state.watch->file_requests : 0;
}

void fail_request(int n, std::uint16_t error_code) {
  dos::RequestWatch& w = watch();
  if (n < 1) return;
  w.failing_requests[w.file_requests + n] = error_code;
}

void fail_function(std::uint8_t ah, std::uint16_t error_code) {
  watch().failing_functions[ah] = error_code;
}

void before_request(std::uint8_t ah, std::optional<std::uint8_t> al, std::function<void()> action) {
  watch().hooks.push_back(dos::RequestHook{ah, al, std::move(action)});
}

}  // namespace emulator::testing
