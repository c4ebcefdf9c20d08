// Fuzz target: the text primitives of this target against the portable ones, on arbitrary bytes.
// Each must give the same answer, change the same characters, and keep within its block.
//
// Input: the byte to find, then the block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "runtime/text_scan.h"
#include "runtime/text_scan_portable.h"

namespace {

// A to Z for a to z, and a few high characters changed as code page 437 upper-casing does.
struct CaseTable {
  std::uint8_t entries[256];
};

CaseTable make_case_table() {
  CaseTable table;
  for (int c = 0; c < 256; ++c)
    table.entries[c] = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
  table.entries[0x81] = 0x9A;
  table.entries[0x84] = 0x8E;
  table.entries[0xA4] = 0xA5;
  return table;
}

const CaseTable case_table = make_case_table();

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 0x10000) return 0;
  const std::uint8_t wanted = data[0];
  // Copies of exactly the block's size, so that the sanitiser sees any read or write past it.
  const std::vector<std::uint8_t> block(data + 1, data + size);
  const std::uint16_t count = static_cast<std::uint16_t>(block.size());
  FUZZ_REQUIRE(runtime::find_byte(block.data(), count, wanted) ==
               runtime::portable::find_byte(block.data(), count, wanted));
  FUZZ_REQUIRE(runtime::find_control(block.data(), count) ==
               runtime::portable::find_control(block.data(), count));

  std::vector<std::uint8_t> cased = block;
  std::vector<std::uint8_t> cased_portably = block;
  runtime::upper_case_block(cased.data(), count, case_table.entries);
  runtime::portable::upper_case_block(cased_portably.data(), count, case_table.entries);
  FUZZ_REQUIRE(cased == cased_portably);

  std::vector<std::uint8_t> copy(block.size());
  std::vector<std::uint8_t> copied_portably(block.size());
  const std::uint16_t taken = runtime::copy_to_mark(block.data(), count, copy.data());
  FUZZ_REQUIRE(taken ==
               runtime::portable::copy_to_mark(block.data(), count, copied_portably.data()));
  FUZZ_REQUIRE(std::memcmp(copy.data(), copied_portably.data(), taken) == 0);
  return 0;
}
