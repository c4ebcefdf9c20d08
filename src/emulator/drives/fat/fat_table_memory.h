// The memory of the FAT held in memory. A FAT32 volume's table runs to megabytes, and most of it
// is often free: zeros, which a sparse image keeps as holes. The table is made at its full size
// from memory the host gives as zeros (calloc, which takes large blocks fresh from the host and
// does not write them), and a value-initialised entry is left as it is given rather than written:
// the pages of the table that nothing reads nor writes then cost the host nothing (fat_volume.h,
// fat_piece_zero).
//
// Only a table made at its size, never shrunk and grown again, holds zeros where nothing was put.
#ifndef QUORVEL_EMULATOR_FAT_FAT_TABLE_MEMORY_H
#define QUORVEL_EMULATOR_FAT_FAT_TABLE_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace emulator::fat {

template <typename T>
struct TableAllocator {
  using value_type = T;

  TableAllocator() = default;
  template <typename U>
  explicit TableAllocator(const TableAllocator<U>&) {}

  T* allocate(std::size_t n) {
    void* zeros = std::calloc(n, sizeof(T));
    if (zeros == nullptr) throw std::bad_alloc();
    return static_cast<T*>(zeros);
  }
  void deallocate(T* p, std::size_t) { std::free(p); }

  // Value-initialised: left as allocated, zero.
  template <typename U>
  void construct(U*) noexcept {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const TableAllocator<U>&) const {
    return true;
  }
};

using TableBytes = std::vector<std::uint8_t, TableAllocator<std::uint8_t>>;

}  // namespace emulator::fat

#endif
