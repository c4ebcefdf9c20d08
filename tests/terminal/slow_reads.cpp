// A slow medium for the end-to-end tests, preloaded into quorvel: a read that touches the byte
// range that QUORVEL_TEST_SLOW_READS names ("OFFSET:LENGTH:MILLISECONDS") takes that long for each
// 512 bytes of it in the range, as a worn card in a slow reader would. Signals that come meanwhile
// do not shorten it.
#include <dlfcn.h>
#include <sys/types.h>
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

void wait_if_slow(long long offset, size_t count) {
  static const SlowRange range = slow_range();
  if (!range.active) return;
  const long long from = offset > range.offset ? offset : range.offset;
  const long long end = offset + static_cast<long long>(count);
  const long long to = end < range.offset + range.length ? end : range.offset + range.length;
  if (to <= from) return;
  const int saved = errno;
  const long long milliseconds = (to - from + 511) / 512 * range.milliseconds;
  timespec left{static_cast<time_t>(milliseconds / 1000), (milliseconds % 1000) * 1000000L};
  while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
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
