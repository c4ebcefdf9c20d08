// DOS's buffering of open files: each file handle reads ahead and holds writes back, so that the
// program's small transfers (128 bytes and less) seldom reach the volume. Whatever the program
// looks at next sees what it wrote: another handle of the same file, and every request that
// takes a name, find the held-back bytes passed on first.
//
// A write is held back only where the volume has promised room for it, so that a full disk still
// shows as a short write on the request that filled it. Held-back bytes that fail to reach the
// volume later give the handle's next write, or its close, an error.
#ifndef QUORVEL_EMULATOR_DOS_KERNEL_BUFFERS_H
#define QUORVEL_EMULATOR_DOS_KERNEL_BUFFERS_H

#include <cstddef>
#include <cstdint>

#include "emulator/dos_kernel/dos_state.h"
#include "emulator/dos_kernel/dos_words.h"
#include "emulator/drives/volume.h"

namespace emulator::dos_kernel {

constexpr std::size_t handle_buffer_size = 64 * 1024;
// Room is asked of the volume a buffer at a time: what is reserved past the file's end when it is
// closed has to be given back, which costs more the more it is.
constexpr std::size_t room_step = handle_buffer_size;

// Reads up to `count` bytes at the handle's position and moves the position past them.
Transfer buffered_read(Handle& h, std::uint8_t* bytes, std::size_t count);

// Writes `count` bytes at the handle's position and moves the position past what was taken; a
// short count with error 0 is a full disk.
Transfer buffered_write(Handle& h, const std::uint8_t* bytes, std::size_t count);

// Makes the file end at the handle's position.
std::uint16_t buffered_set_size(Handle& h);

// Passes the handle's held-back writes on, then closes its file: 0 or the first error met.
std::uint16_t close_buffered(Handle& h);
// Passes the held-back writes of every handle of the file on, then has the file put on the medium
// (DOS's commit): 0 or the first error met. Room reserved past the file's end is asked again.
std::uint16_t commit_buffered(Handle& h);

// A handle has been given a file: which handles share a file is worked out again.
void handles_changed();

// Before a request that takes a name (which may empty, rename or erase any file, or look at it):
// every handle's held-back writes reach the volume and read-ahead is dropped.
void settle_all_handles();

}  // namespace emulator::dos_kernel

#endif
