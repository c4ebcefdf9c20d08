// The requests on handles: close, commit, read, write.
#include <algorithm>

#include "emulator/dos_kernel/dos_buffers.h"
#include "emulator/dos_kernel/dos_critical.h"
#include "emulator/dos_kernel/dos_drives.h"
#include "emulator/dos_kernel/dos_handles.h"
#include "emulator/dos_kernel/dos_requests.h"
#include "emulator/dos_kernel/dos_state.h"
#include "emulator/dos_terms/dos_errors.h"

namespace emulator::dos_kernel {
namespace {

using machine::Registers;

Outcome try_write(Registers& r) {
  Handle* h = file_handle(r.bx);
  if (h == nullptr) {
    if (is_standard_handle(r.bx)) {
      // The standard devices take what is written; this machine has no DOS console behind them.
      r.ax = r.cx;
      succeed(r);
    } else {
      fail(r, error::invalid_handle);
    }
    return {};
  }
  if (!h->can_write) return fail<Outcome>(r, error::access_denied);
  if (h->nul_device) {
    r.ax = r.cx;
    succeed(r);
    return {};
  }
  if (is_write_protected(h->drive)) return CriticalError{h->drive, true, critical::write_protected};
  Drive* drive = find_drive(h->drive);
  if (r.cx == 0) {
    // Writing nothing sets the file's end at the current position.
    if (std::uint16_t e = buffered_set_size(*h)) return volume_failed(r, h->drive, true, e);
    r.ax = 0;
    succeed(r);
    return {};
  }
  if (r.dx_pointer == nullptr) return fail<Outcome>(r, error::access_denied);
  std::size_t allowed = r.cx;
  if (drive != nullptr && drive->free_bytes) {
    allowed = static_cast<std::size_t>(std::min<std::uint64_t>(allowed, *drive->free_bytes));
  }
  Transfer t = allowed == 0
                   ? Transfer{}
                   : buffered_write(*h, static_cast<const std::uint8_t*>(r.dx_pointer), allowed);
  if (drive != nullptr && drive->free_bytes) *drive->free_bytes -= t.count;
  if (t.error != 0 && t.count == 0) return volume_failed(r, h->drive, true, t.error);
  r.ax = static_cast<std::uint16_t>(t.count);
  succeed(r);
  return {};
}

Outcome try_read(Registers& r) {
  Handle* h = file_handle(r.bx);
  if (h == nullptr) {
    if (!is_standard_handle(r.bx)) return fail<Outcome>(r, error::invalid_handle);
    r.ax = 0;  // no DOS console input on this machine: the standard devices are at their end
    succeed(r);
    return {};
  }
  if (!h->can_read) return fail<Outcome>(r, error::access_denied);
  std::size_t done = 0;
  if (!h->nul_device && r.cx > 0) {
    if (r.dx_pointer == nullptr) return fail<Outcome>(r, error::access_denied);
    Transfer t = buffered_read(*h, static_cast<std::uint8_t*>(r.dx_pointer), r.cx);
    if (t.error != 0 && t.count == 0) {
      // A volume that gives less of a file than its size says, without a host error, is one
      // whose chain does not fit the size. The check that would run before the first write runs
      // now, so that the run says what is damaged rather than only that a read failed.
      if (t.error == error::access_denied) is_write_protected(h->drive);
      return volume_failed(r, h->drive, false, t.error);
    }
    done = t.count;
  }
  r.ax = static_cast<std::uint16_t>(done);
  succeed(r);
  return {};
}

}  // namespace

void close_file(Registers& r) {
  if (is_standard_handle(r.bx)) return succeed(r);
  Handle* h = file_handle(r.bx);
  if (h == nullptr) return fail(r, error::invalid_handle);
  // The handle is free either way; held-back writes that could not be passed on are an error.
  const int drive = h->drive;
  if (std::uint16_t e = close_handle(*h)) return volume_failed_once(r, drive, e);
  succeed(r);
}

void commit_file(Registers& r) {
  if (is_standard_handle(r.bx)) return succeed(r);
  Handle* h = file_handle(r.bx);
  if (h == nullptr) return fail(r, error::invalid_handle);
  if (h->nul_device) return succeed(r);
  if (std::uint16_t e = commit_buffered(*h)) return volume_failed_once(r, h->drive, e);
  succeed(r);
}

void read_file(Registers& r) {
  run_with_critical_errors(r, try_read, [](Registers& r) { r.ax = 0; });
}

void write_file(Registers& r) {
  run_with_critical_errors(r, try_write, [](Registers& r) { r.ax = r.cx; });
}

}  // namespace emulator::dos_kernel
