// The memory of the FAT held in memory. A FAT32 volume's table runs to megabytes, all of it read
// and counted before the first write, and most of it is often free: zeros, which a sparse image
// keeps as holes. The table is made at its full size from memory the host gives as zeros, and a
// value-initialised entry is left as it is given rather than written: pages that only ever hold
// zeros are then never written, and the host lends them all one page of zeros. A table of 1 MiB
// or more is also asked for in huge pages (2 MiB, aligned, marked with MADV_HUGEPAGE: a hint
// that hosts with transparent huge pages take and others ignore), one page fault for 512.
//
// Only a table made at its size, never shrunk and grown again, holds zeros where nothing was put.
#ifndef QUORVEL_EMULATOR_FAT_FAT_TABLE_MEMORY_H
#define QUORVEL_EMULATOR_FAT_FAT_TABLE_MEMORY_H

#include <sys/mman.h>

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
  static constexpr std::size_t huge_page = std::size_t{2} << 20;
  static constexpr std::size_t smallest_in_huge_pages = huge_page / 2;

  TableAllocator() = default;
  template <typename U>
  explicit TableAllocator(const TableAllocator<U>&) {}

  static std::size_t mapped_bytes(std::size_t n) {
    return (n * sizeof(T) + huge_page - 1) / huge_page * huge_page;
  }

  T* allocate(std::size_t n) {
    if (n * sizeof(T) < smallest_in_huge_pages) {
      void* zeros = std::calloc(n, sizeof(T));
      if (zeros == nullptr) throw std::bad_alloc();
      return static_cast<T*>(zeros);
    }
    // A huge page more than needed, so that an aligned stretch lies in it; the rest goes back.
    const std::size_t bytes = mapped_bytes(n);
    void* mapped = ::mmap(nullptr, bytes + huge_page, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<std::uint8_t*>(mapped);
    const std::size_t head =
        (huge_page - reinterpret_cast<std::uintptr_t>(start) % huge_page) % huge_page;
    if (head > 0) ::munmap(start, head);
    ::munmap(start + head + bytes, huge_page - head);
    ::madvise(start + head, bytes, MADV_HUGEPAGE);
    return reinterpret_cast<T*>(start + head);
  }

  void deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < smallest_in_huge_pages) {
      std::free(p);
      return;
    }
    ::munmap(p, mapped_bytes(n));
  }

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
