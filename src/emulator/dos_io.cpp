// The requests on handles: close, read, write.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "emulator/dos_critical.h"
#include "emulator/dos_handles.h"
#include "emulator/dos_requests.h"
#include "emulator/dos_state.h"

namespace emulator::dos {
namespace {

using machine::Registers;

// Writes `count` bytes, as far as the host lets it: a full host disk ends the write early.
std::size_t host_write(int fd, const std::uint8_t* bytes, std::size_t count, bool& host_error) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      host_error = n < 0 && errno != ENOSPC;
      break;
    }
  }
  return done;
}

std::optional<CriticalError> try_write(Registers& r) {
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
  if (!h->can_write) return failed(r, error::access_denied);
  if (h->nul_device) {
    r.ax = r.cx;
    succeed(r);
    return {};
  }
  Drive* drive = find_drive(h->drive);
  if (drive != nullptr && drive->write_protected) {
    return CriticalError{h->drive, true, critical::write_protected};
  }
  if (r.cx == 0) {
    // Writing nothing sets the file's end at the current position.
    off_t position = ::lseek(h->fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(h->fd, position) != 0) {
      return failed(r, error::access_denied);
    }
    r.ax = 0;
    succeed(r);
    return {};
  }
  if (r.dx_pointer == nullptr) return failed(r, error::access_denied);
  std::size_t allowed = r.cx;
  if (drive != nullptr && drive->free_bytes) {
    allowed = static_cast<std::size_t>(std::min<std::uint64_t>(allowed, *drive->free_bytes));
  }
  bool host_error = false;
  std::size_t written =
      host_write(h->fd, static_cast<const std::uint8_t*>(r.dx_pointer), allowed, host_error);
  if (drive != nullptr && drive->free_bytes) *drive->free_bytes -= written;
  if (host_error && written == 0) return failed(r, error::access_denied);
  r.ax = static_cast<std::uint16_t>(written);
  succeed(r);
  return {};
}

}  // namespace

void close_file(Registers& r) {
  if (is_standard_handle(r.bx)) return succeed(r);
  Handle* h = file_handle(r.bx);
  if (h == nullptr) return fail(r, error::invalid_handle);
  if (h->fd >= 0) ::close(h->fd);
  *h = Handle{};
  succeed(r);
}

void read_file(Registers& r) {
  Handle* h = file_handle(r.bx);
  if (h == nullptr) {
    if (!is_standard_handle(r.bx)) return fail(r, error::invalid_handle);
    r.ax = 0;  // no DOS console input on this machine: the standard devices are at their end
    return succeed(r);
  }
  if (!h->can_read) return fail(r, error::access_denied);
  std::size_t done = 0;
  if (!h->nul_device && r.cx > 0) {
    if (r.dx_pointer == nullptr) return fail(r, error::access_denied);
    auto* buffer = static_cast<std::uint8_t*>(r.dx_pointer);
    while (done < r.cx) {
      ssize_t n = ::read(h->fd, buffer + done, r.cx - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && done == 0) return fail(r, error::access_denied);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  r.ax = static_cast<std::uint16_t>(done);
  succeed(r);
}

void write_file(Registers& r) {
  run_with_critical_errors(r, try_write, [](Registers& r) { r.ax = r.cx; });
}

}  // namespace emulator::dos
