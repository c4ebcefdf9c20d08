// The text primitives of a target that has no faster ones: DOS, and a host without SSE2.
#include "runtime/text_scan_portable.h"
#include "runtime/text_scan.h"

namespace runtime {

uint16_t find_byte(const uint8_t* chars, uint16_t count, uint8_t c) {
  return portable::find_byte(chars, count, c);
}

uint16_t find_control(const uint8_t* chars, uint16_t count) {
  return portable::find_control(chars, count);
}

void upper_case_block(uint8_t* chars, uint16_t count, const uint8_t* table) {
  portable::upper_case_block(chars, count, table);
}

uint16_t copy_to_mark(const uint8_t* from, uint16_t limit, uint8_t* to) {
  return portable::copy_to_mark(from, limit, to);
}

}  // namespace runtime
