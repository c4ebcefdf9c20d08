// The host calls that decide what a power cut leaves: flushes of files and directories, and the
// renames and removals between them. Every kind of drive makes them here, so that one watcher
// sees them all in the order they were made.
#ifndef QUORVEL_HOST_IO_HOST_DURABILITY_H
#define QUORVEL_HOST_IO_HOST_DURABILITY_H

#include <cstdint>

namespace host_io {

enum class Step {
  flush_data,       // fdatasync: a file's bytes, and what reading them back needs
  flush_file,       // fsync: a file's bytes and all it records, its size included
  flush_directory,  // fsync of a directory: the names made, renamed and removed in it
  rename,           // a name given to a file or directory
  remove,           // a name taken away
};

// Called after each step that the host took (never for one it refused), with the descriptor the
// step acted on (for a rename, the directory that now holds the name) and, for a rename or a
// removal, the name. Null unless someone watches; whoever sets it puts it back.
extern void (*step_watcher)(Step step, int fd, const char* name);

// Each flush answers 0 or the errno of a host that could not flush. A descriptor that cannot be
// flushed at all (EINVAL: a pipe, some special file systems) has nothing waiting, and is no error.
int flush_data(int fd);
int flush_file(int fd);
int flush_directory(int fd);

// Has the host start writing `count` bytes of `fd` from `offset` on to its disk, without waiting
// for them: a flush later finds less to wait for. It decides nothing that a power cut leaves (the
// host may write them any time anyway), so it is no step; a host that cannot does nothing.
void start_writing(int fd, std::uint64_t offset, std::uint64_t count);

// renameat2 with `flags` and unlinkat with `flags`: 0 or the errno.
int rename_at(int from_directory, const char* from, int to_directory, const char* to,
              unsigned flags);
int remove_at(int directory, const char* name, int flags);

}  // namespace host_io

#endif
