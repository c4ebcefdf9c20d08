// The module's start-up step: keeping the command-line tail that DOS left in the program's prefix.
#include "kwtools/kwtools.h"
#include "machine/machine.h"

namespace kwtools {

BoundedString command_tail;

namespace {

constexpr uint16_t command_tail_offset = 0x80;

// A length byte and that many characters from real-mode memory, copied as they stand.
void copy_with_length(uint16_t segment, uint16_t offset, BoundedString& dest) {
  dest.length = machine::read_byte(segment, offset);
  for (int i = 0; i < dest.length; ++i) {
    dest.chars[i] = machine::read_byte(segment, static_cast<uint16_t>(offset + 1 + i));
  }
}

}  // namespace

void tools_start() {
  copy_with_length(machine::program_prefix_segment(), command_tail_offset, command_tail);
}

}  // namespace kwtools
