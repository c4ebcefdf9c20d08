// Reading and writing host files at an offset, with one policy for the host's errors that every
// kind of drive shares: an interrupted call is made again, a full host disk (ENOSPC, EDQUOT,
// EFBIG, or a write that takes fewer bytes) is a short write, a read-only host file system
// (EROFS) a write-protected disk, and any other error a failed transfer that DOS's side raises
// as a critical error. The first host error of a run is kept, naming the file, for one line on
// standard error when the run ends.
#ifndef QUORVEL_HOST_IO_HOST_IO_H
#define QUORVEL_HOST_IO_HOST_IO_H

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace host_io {

enum class Outcome {
  done,       // every byte moved (a read may stop early at the file's end)
  disk_full,  // a write stopped early: the host's disk or the file's limit is full
  read_only,  // the host file system is mounted read-only
  failed,     // the host could not read or write (EIO and anything else)
};

struct Transfer {
  std::size_t bytes = 0;
  Outcome outcome = Outcome::done;
  int error = 0;  // the errno behind an outcome other than done (0 for a write cut short)
  std::size_t hole_bytes = 0;  // of `bytes`, those a read took from the file's holes
};

Transfer read_at(int fd, void* bytes, std::size_t count, std::uint64_t offset);
// The same, but what the host file keeps as a hole (SEEK_DATA, SEEK_HOLE) is taken as the zeros
// it reads as, without reading it: a sparse image's free FAT then costs no page cache, which the
// kernel would otherwise fill with zeros page by page. The zeros are written into `bytes` unless
// it holds zeros already (`zeroed`). Where the host cannot tell holes, it reads.
Transfer read_skipping_holes(int fd, void* bytes, std::size_t count, std::uint64_t offset,
                             bool zeroed);
Transfer write_at(int fd, const void* bytes, std::size_t count, std::uint64_t offset);
// Writes the pieces one after another from `offset`, in as few system calls as the host takes.
Transfer write_pieces_at(int fd, const iovec* pieces, std::size_t count, std::uint64_t offset);
// Has the host give a stretch of the file its blocks in one step (fallocate, the file's size
// kept), ahead of writing it: the holes of a sparse image then take no allocation page by page
// as the write fills them and again as the kernel writes them out. Nothing happens where the
// host cannot; the write that follows finds a full disk itself.
void allocate_for_writing(int fd, std::uint64_t offset, std::size_t count);

// The outcome of a failed call's errno.
Outcome outcome_of(int error);

// Keeps `file` and `error` (an errno; 0 for a write cut short without one) when they are the run's
// first host error.
void note_error(const std::string& file, int error);
// The same for the file open as `fd` (named as the host knows it now), or for the entry `below`
// of the directory open as `fd`; no file for -1.
void note_error_of(int fd, int error, const std::string& below = "");
// The line for standard error about the run's first host error ("quorvel: c.img: No space left
// on device\n"), or nothing when the host gave none.
std::string first_error_line();
// Forgets the run's first error (for tests that play several runs).
void forget_errors();

}  // namespace host_io

#endif
