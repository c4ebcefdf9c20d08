// The host I/O loops and the errno policy behind them.
#include "host_io/host_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace host_io {
namespace {

// Holds the first failure until forget_errors clears it; later ones are dropped. An error of 0 is
// worded as a full disk by first_error_line.
struct FirstError {
  bool noted = false;
  std::string file;
  int error = 0;
};
FirstError first;

}  // namespace

// A spent quota and a file past its size limit count as a full disk, since in each case no more
// bytes fit.
Outcome outcome_of(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Outcome::disk_full;
    case EROFS:
      return Outcome::read_only;
    default:
      return Outcome::failed;
  }
}

Transfer read_at(int fd, void* bytes, std::size_t count, std::uint64_t offset) {
  Transfer t;
  auto* p = static_cast<std::uint8_t*>(bytes);
  while (t.bytes < count) {
    const ssize_t n =
        ::pread(fd, p + t.bytes, count - t.bytes, static_cast<off_t>(offset + t.bytes));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      t.error = errno;
      t.outcome = outcome_of(t.error);
    }
    // At the file's end pread gives 0: the loop stops with fewer bytes than asked and no error
    // set, so callers must look at the byte count.
    if (n <= 0) break;
    t.bytes += static_cast<std::size_t>(n);
  }
  return t;
}

// Asks the host where data lies and reads only that; holes become zeros in memory, or stay
// untouched when `zeroed` says the buffer already holds zeros. For 12288 bytes from 0 in a file of
// that size with data only at 4096 to 8191, it counts a hole of 4096, reads 4096, then counts the
// last 4096 as a hole: 12288 bytes, 8192 of them hole_bytes.
Transfer read_skipping_holes(int fd, void* bytes, std::size_t count, std::uint64_t offset,
                             bool zeroed) {
  Transfer t;
  auto* p = static_cast<std::uint8_t*>(bytes);
  while (t.bytes < count) {
    const std::size_t left = count - t.bytes;
    const off_t at = static_cast<off_t>(offset + t.bytes);
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    off_t data_end = -1;
    if (data < 0 && errno == ENXIO) {
      // No data from here to the file's end: a hole as far as the end, and a read cut short there.
      const off_t end = ::lseek(fd, 0, SEEK_END);
      if (end >= 0) {
        // A start at or past the end gives 0, as the negative difference would become a huge
        // size_t.
        const std::size_t hole = end > at ? std::min(left, static_cast<std::size_t>(end - at)) : 0;
        if (!zeroed) std::memset(p + t.bytes, 0, hole);
        t.bytes += hole;
        t.hole_bytes += hole;
        return t;
      }
    } else if (data > at) {
      const std::size_t hole = std::min(left, static_cast<std::size_t>(data - at));
      if (!zeroed) std::memset(p + t.bytes, 0, hole);
      t.bytes += hole;
      t.hole_bytes += hole;
      continue;
    } else if (data == at) {
      data_end = ::lseek(fd, at, SEEK_HOLE);  // the file's end at the latest
    }
    // Data up to the next hole; all the rest where the host cannot tell.
    const std::size_t part =
        data_end > at ? std::min(left, static_cast<std::size_t>(data_end - at)) : left;
    const Transfer piece = read_at(fd, p + t.bytes, part, static_cast<std::uint64_t>(at));
    t.bytes += piece.bytes;
    // A short piece means an error or a file that ended early, so the outcome is handed on and the
    // loop ends.
    if (piece.bytes != part) {
      t.outcome = piece.outcome;
      t.error = piece.error;
      return t;
    }
  }
  return t;
}

Transfer write_at(int fd, const void* bytes, std::size_t count, std::uint64_t offset) {
  iovec piece{const_cast<void*>(bytes), count};
  return write_pieces_at(fd, &piece, 1, offset);
}

Transfer write_pieces_at(int fd, const iovec* pieces, std::size_t count, std::uint64_t offset) {
  Transfer t;
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i)
    total += pieces[i].iov_len;
  // A copy, because the loop below moves bases and lengths forward as bytes are written.
  std::vector<iovec> left(pieces, pieces + count);
  std::size_t first_left = 0;
  while (t.bytes < total) {
    // One pwritev takes at most IOV_MAX pieces; longer lists need further rounds.
    const int calls = static_cast<int>(std::min<std::size_t>(left.size() - first_left, IOV_MAX));
    const ssize_t n =
        ::pwritev(fd, left.data() + first_left, calls, static_cast<off_t>(offset + t.bytes));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      t.error = errno;
      t.outcome = outcome_of(t.error);
      break;
    }
    // Stopping here keeps a write that makes no progress from repeating forever.
    if (n == 0) {
      t.outcome = Outcome::disk_full;
      break;
    }
    t.bytes += static_cast<std::size_t>(n);
    // Past the pieces written whole, and into the one written in part.
    std::size_t moved = static_cast<std::size_t>(n);
    // With pieces of 100 and 50 bytes and 120 written, the first is used up and the second goes on
    // 20 bytes in with 30 left.
    while (moved > 0 && first_left < left.size()) {
      iovec& p = left[first_left];
      const std::size_t step = std::min(moved, p.iov_len);
      p.iov_base = static_cast<std::uint8_t*>(p.iov_base) + step;
      p.iov_len -= step;
      moved -= step;
      if (p.iov_len == 0) ++first_left;
    }
  }
  return t;
}

// KEEP_SIZE reserves space without changing the file's visible size. Failures other than EINTR are
// ignored, as this only prepares for the write.
void allocate_for_writing(int fd, std::uint64_t offset, std::size_t count) {
  while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(count)) != 0 &&
         errno == EINTR) {
  }
}

void note_error(const std::string& file, int error) {
  if (first.noted) return;
  first = FirstError{true, file, error};
}

// Asks /proc for the path behind the descriptor; `below` names an entry when that is a directory.
// Without a path the general name stays.
void note_error_of(int fd, int error, const std::string& below) {
  if (first.noted) return;
  std::string name = "a host file";
  if (fd >= 0) {
    char link[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    // readlink writes no terminator, so the length must come from n.
    if (n > 0) name.assign(link, static_cast<std::size_t>(n));
    if (n > 0 && !below.empty()) name += (name == "/" ? "" : "/") + below;
  }
  note_error(name, error);
}

std::string first_error_line() {
  if (!first.noted) return {};
  const char* message = first.error != 0 ? std::strerror(first.error) : std::strerror(ENOSPC);
  return "quorvel: " + first.file + ": " + message + "\n";
}

void forget_errors() {
  first = FirstError{};
}

}  // namespace host_io
