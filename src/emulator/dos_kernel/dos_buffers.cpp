// DOS's buffering of open files: read-ahead, held-back writes, and keeping handles in step.
#include "emulator/dos_kernel/dos_buffers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "emulator/dos_terms/dos_errors.h"

namespace emulator::dos_kernel {
namespace {

bool reads_ahead(const Handle& h) {
  return !h.buffer.held_writes && h.buffer.length > 0;
}

// Passes the held-back writes on. A failure is kept for the handle's next write or its close:
// the program was told that these bytes were written.
void flush(Handle& h) {
  HandleBuffer& b = h.buffer;
  if (!b.held_writes) return;
  Transfer t = h.file->write(b.start, b.bytes.data(), b.length);
  if ((t.error != 0 || t.count < b.length) && b.deferred_error == 0) {
    b.deferred_error = t.error != 0 ? t.error : error::access_denied;
  }
  b.held_writes = false;
  b.length = 0;
}

void drop_read_ahead(Handle& h) {
  if (!h.buffer.held_writes) h.buffer.length = 0;
}

// Which open handles share a file, as bits by handle number; worked out again when first needed
// after a handle got its file (handles_changed) or was closed (close_buffered).
struct Peers {
  bool known = false;
  std::array<std::uint32_t, max_handles> of{};
};
Peers peers;

bool has_file(const Handle& h) {
  return h.open && h.file;
}

const Peers& known_peers() {
  if (peers.known) return peers;
  std::array<Handle, max_handles>& handles = dos_state.handles;
  for (int a = 0; a < max_handles; ++a) {
    peers.of[a] = 0;
    for (int b = 0; b < max_handles && has_file(handles[a]); ++b) {
      if (b == a || !has_file(handles[b])) continue;
      if (handles[a].file->same_file(*handles[b].file) ||
          handles[b].file->same_file(*handles[a].file)) {
        peers.of[a] |= 1u << b;
      }
    }
  }
  peers.known = true;
  return peers;
}

// Other open handles of the file behind `h`.
template <typename Action>
void for_other_handles_of_file(const Handle& h, Action action) {
  std::array<Handle, max_handles>& handles = dos_state.handles;
  std::uint32_t others = known_peers().of[&h - handles.data()];
  for (int number = 0; others != 0; ++number, others >>= 1) {
    if (others & 1) action(handles[number]);
  }
}

std::uint8_t* buffer_bytes(HandleBuffer& b) {
  if (b.bytes.empty()) b.bytes.resize(handle_buffer_size);
  return b.bytes.data();
}

// Whether the volume has promised room for `count` bytes at the handle's position; asks for a
// step more at a time, or, should that be too much, for just these bytes. The volume may promise
// more than it was asked for.
bool has_room(Handle& h, std::size_t count) {
  HandleBuffer& b = h.buffer;
  const std::uint64_t end = h.position + count;
  if (end <= b.room_until) return true;
  const std::uint64_t from = std::max(b.room_until, h.position);
  const std::uint64_t needed = end - from;
  const std::uint64_t step = std::max<std::uint64_t>(needed, room_step);
  std::uint64_t room = h.file->reserve(from, step);
  if (room < step) room = needed < room_step ? h.file->reserve(from, needed) : 0;
  if (room < needed) return false;
  b.room_until = from + room;
  return true;
}

std::uint16_t take_deferred_error(Handle& h) {
  return std::exchange(h.buffer.deferred_error, 0);
}

}  // namespace

void handles_changed() {
  peers.known = false;
}

Transfer buffered_read(Handle& h, std::uint8_t* bytes, std::size_t count) {
  HandleBuffer& b = h.buffer;
  // Nearly every read of a text file lies wholly in what was read ahead: it is copied at once,
  // as the loop below would copy it in one step.
  const std::uint64_t read_ahead_end = b.start + b.length;
  if (reads_ahead(h) && h.position >= b.start && h.position < read_ahead_end &&
      count <= read_ahead_end - h.position) {
    std::memcpy(bytes, b.bytes.data() + (h.position - b.start), count);
    h.position += count;
    return {count, 0};
  }
  flush(h);
  Transfer t;
  while (t.count < count) {
    if (reads_ahead(h) && h.position >= b.start && h.position < b.start + b.length) {
      const std::size_t offset = h.position - b.start;
      const std::size_t n = std::min(count - t.count, b.length - offset);
      std::memcpy(bytes + t.count, b.bytes.data() + offset, n);
      t.count += n;
      h.position += n;
      continue;
    }
    // What other handles of this file hold back is part of what is read.
    for_other_handles_of_file(h, [](Handle& other) { flush(other); });
    Transfer filled = h.file->read(h.position, buffer_bytes(b), handle_buffer_size);
    b.start = h.position;
    b.length = filled.count;
    if (filled.count == 0) {
      t.error = filled.error;
      break;
    }
  }
  return t;
}

Transfer buffered_write(Handle& h, const std::uint8_t* bytes, std::size_t count) {
  HandleBuffer& b = h.buffer;
  if (std::uint16_t e = take_deferred_error(h)) return {0, e};
  // Another handle's writes to this file came first; its read-ahead is about to be out of date.
  for_other_handles_of_file(h, [](Handle& other) {
    flush(other);
    drop_read_ahead(other);
  });
  drop_read_ahead(h);
  if (b.held_writes &&
      (h.position != b.start + b.length || b.length + count > handle_buffer_size)) {
    flush(h);
    if (std::uint16_t e = take_deferred_error(h)) return {0, e};
  }
  if (count > handle_buffer_size || !has_room(h, count)) {
    // Straight to the volume, which finds out how much still fits.
    flush(h);
    if (std::uint16_t e = take_deferred_error(h)) return {0, e};
    Transfer t = h.file->write(h.position, bytes, count);
    h.position += t.count;
    return t;
  }
  if (!b.held_writes) {
    b.held_writes = true;
    b.start = h.position;
    b.length = 0;
  }
  std::memcpy(buffer_bytes(b) + b.length, bytes, count);
  b.length += count;
  h.position += count;
  return {count, 0};
}

std::uint16_t buffered_set_size(Handle& h) {
  flush(h);
  if (std::uint16_t e = take_deferred_error(h)) return e;
  for_other_handles_of_file(h, [](Handle& other) {
    flush(other);
    drop_read_ahead(other);
  });
  drop_read_ahead(h);
  // Cutting the file gives back what was reserved past its new end.
  h.buffer.room_until = 0;
  return h.file->set_size(h.position);
}

std::uint16_t close_buffered(Handle& h) {
  flush(h);
  std::uint16_t e = take_deferred_error(h);
  std::uint16_t closed = h.file->close();
  handles_changed();
  return e != 0 ? e : closed;
}

std::uint16_t commit_buffered(Handle& h) {
  flush(h);
  // The file on its medium holds what every handle of it wrote; a volume may give back there
  // what it reserved past the file's end.
  for_other_handles_of_file(h, [](Handle& other) {
    flush(other);
    other.buffer.room_until = 0;
  });
  h.buffer.room_until = 0;
  std::uint16_t e = take_deferred_error(h);
  std::uint16_t committed = h.file->commit();
  return e != 0 ? e : committed;
}

void settle_all_handles() {
  for (Handle& h : dos_state.handles) {
    if (!h.open || !h.file) continue;
    flush(h);
    drop_read_ahead(h);
    // An emptied or replaced file has lost what was reserved for it.
    h.buffer.room_until = 0;
  }
}

}  // namespace emulator::dos_kernel
