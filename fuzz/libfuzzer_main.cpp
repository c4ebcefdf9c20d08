// libFuzzer entry points for the file-name fuzz logic.
#include <cstddef>
#include <cstdint>

#include "file_names_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_emulated_pc();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run_one_input(data, size);
  return 0;
}
