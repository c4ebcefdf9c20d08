// Flushes, renames and removals, each reported to whoever watches.
#include "host_io/host_durability.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace host_io {

void (*step_watcher)(Step step, int fd, const char* name) = nullptr;

namespace {

// Reached only after the host call has succeeded, so the 0 returned here doubles as the caller's
// success answer.
int done(Step step, int fd, const char* name = nullptr) {
  if (step_watcher != nullptr) step_watcher(step, fd, name);
  return 0;
}

// A break signal may come while the host flushes; the flush is then asked for again.
int flushed(Step step, int fd, int (*flush)(int)) {
  int result;
  do {
    result = flush(fd);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return done(step, fd);
  // EINVAL answers 0 without passing through done, so the watcher hears nothing of a descriptor
  // that cannot be flushed.
  return errno == EINVAL ? 0 : errno;
}

}  // namespace

int flush_data(int fd) {
  return flushed(Step::flush_data, fd, ::fdatasync);
}

int flush_file(int fd) {
  return flushed(Step::flush_file, fd, ::fsync);
}

int flush_directory(int fd) {
  return flushed(Step::flush_directory, fd, ::fsync);
}

void start_writing(int fd, std::uint64_t offset, std::uint64_t count) {
  (void)::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(count),
                          SYNC_FILE_RANGE_WRITE);
}

int rename_at(int from_directory, const char* from, int to_directory, const char* to,
              unsigned flags) {
  // errno is read at once, before the watcher or another call could change it.
  if (::renameat2(from_directory, from, to_directory, to, flags) != 0) return errno;
  return done(Step::rename, to_directory, to);
}

int remove_at(int directory, const char* name, int flags) {
  // The flags decide what may go: with AT_REMOVEDIR unlinkat takes an empty directory, with 0 it
  // takes a name that is not a directory.
  if (::unlinkat(directory, name, flags) != 0) return errno;
  return done(Step::remove, directory, name);
}

}  // namespace host_io
