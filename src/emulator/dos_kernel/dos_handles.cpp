// DOS's handle table.
#include "emulator/dos_kernel/dos_handles.h"

#include "emulator/dos_kernel/dos_buffers.h"

namespace emulator::dos_kernel {

// Finding a number does not reserve it: a second call gives the same one until the slot is marked
// open.
int free_handle() {
  State& dos = dos_state;
  for (int number = first_file_handle; number < max_handles; ++number) {
    if (!dos.handles[number].open) return number;
  }
  return -1;
}

bool is_standard_handle(std::uint16_t number) {
  return number < first_file_handle;
}

Handle* file_handle(std::uint16_t number) {
  // The range is tested before the table is indexed, since the number comes from the program.
  if (number < first_file_handle || number >= max_handles) return nullptr;
  Handle& h = dos_state.handles[number];
  return h.open ? &h : nullptr;
}

std::uint16_t close_handle(Handle& h) {
  std::uint16_t e = h.file ? close_buffered(h) : 0;
  // The slot is cleared even when flushing failed; the error survives in `e`.
  h = Handle{};
  return e;
}

void close_all_handles() {
  for (Handle& h : dos_state.handles)
    close_handle(h);
}

int count_open_handles() {
  int count = 0;
  for (int number = first_file_handle; number < max_handles; ++number) {
    if (dos_state.handles[number].open) ++count;
  }
  return count;
}

}  // namespace emulator::dos_kernel
