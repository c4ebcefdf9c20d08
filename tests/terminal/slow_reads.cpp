// A slow medium for the end-to-end tests, preloaded into quorvel: a read that touches the byte
// range that QUORVEL_TEST_SLOW_READS names ("OFFSET:LENGTH:MILLISECONDS") takes that long for each
// 512 bytes of it in the range, as a worn card in a slow reader would. Every positioned write
// (pwrite, pwritev) takes QUORVEL_TEST_SLOW_WRITES milliseconds, and first adds a line to the file
// QUORVEL_TEST_WRITE_LOG when that is set, so that a test sees when the writes begin and how many
// come. Signals that come meanwhile shorten neither.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

struct SlowRange {
  bool active = false;
  long long offset = 0;
  long long length = 0;
  long milliseconds = 0;
};

SlowRange slow_range() {
  SlowRange range;
  const char* text = std::getenv("QUORVEL_TEST_SLOW_READS");
  if (text != nullptr &&
      std::sscanf(text, "%lld:%lld:%ld", &range.offset, &range.length, &range.milliseconds) == 3)
    range.active = true;
  return range;
}

void wait(long long milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000), (milliseconds % 1000) * 1000000L};
  while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

void wait_if_slow(long long offset, size_t count) {
  static const SlowRange range = slow_range();
  if (!range.active) return;
  const long long from = offset > range.offset ? offset : range.offset;
  const long long end = offset + static_cast<long long>(count);
  const long long to = end < range.offset + range.length ? end : range.offset + range.length;
  if (to <= from) return;
  const int saved = errno;
  wait((to - from + 511) / 512 * range.milliseconds);
  errno = saved;
}

void slow_write() {
  static const char* const milliseconds = std::getenv("QUORVEL_TEST_SLOW_WRITES");
  static const char* const log = std::getenv("QUORVEL_TEST_WRITE_LOG");
  if (milliseconds == nullptr) return;
  const int saved = errno;
  if (log != nullptr) {
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      (void)!::write(fd, "write\n", 6);
      ::close(fd);
    }
  }
  wait(std::atol(milliseconds));
  errno = saved;
}

using Pread = ssize_t (*)(int, void*, size_t, off_t);

ssize_t real_pread(int fd, void* bytes, size_t count, off_t offset) {
  static const Pread next = reinterpret_cast<Pread>(::dlsym(RTLD_NEXT, "pread"));
  return next(fd, bytes, count, offset);
}

}  // namespace

extern "C" ssize_t pread(int fd, void* bytes, size_t count, off_t offset) {
  wait_if_slow(offset, count);
  return real_pread(fd, bytes, count, offset);
}

extern "C" ssize_t pread64(int fd, void* bytes, size_t count, off_t offset) {
  wait_if_slow(offset, count);
  return real_pread(fd, bytes, count, offset);
}

namespace {

using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
using Pwritev = ssize_t (*)(int, const iovec*, int, off_t);

ssize_t real_pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  static const Pwrite next = reinterpret_cast<Pwrite>(::dlsym(RTLD_NEXT, "pwrite"));
  return next(fd, bytes, count, offset);
}

ssize_t real_pwritev(int fd, const iovec* pieces, int count, off_t offset) {
  static const Pwritev next = reinterpret_cast<Pwritev>(::dlsym(RTLD_NEXT, "pwritev"));
  return next(fd, pieces, count, offset);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  slow_write();
  return real_pwrite(fd, bytes, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
  slow_write();
  return real_pwrite(fd, bytes, count, offset);
}

extern "C" ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset) {
  slow_write();
  return real_pwritev(fd, pieces, count, offset);
}

extern "C" ssize_t pwritev64(int fd, const iovec* pieces, int count, off_t offset) {
  slow_write();
  return real_pwritev(fd, pieces, count, offset);
}
