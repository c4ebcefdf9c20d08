// The FAT module on arbitrary images: each input is mounted as an image in memory, every directory
// is listed and every file read, then files are created, written, cut short, renamed and erased.
// Whatever the image holds, nothing reaches outside the module's memory (the sanitisers judge),
// every walk ends, and a volume that the whole-volume check finds sound is still sound after the
// changes.
//
// An input is a sparse image: four bytes giving its size in KiB (at most 64 MiB), then records of
// a sector number (four bytes) and 512 bytes for that sector; the rest of the image is zeros. So a
// seed made with mkfs.fat and mtools holds only the sectors they wrote, whatever the volume's size.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "emulator/drives/fat/fat_bytes.h"
#include "emulator/drives/fat/fat_check.h"
#include "emulator/drives/fat/fat_commit.h"
#include "emulator/drives/fat/fat_directory.h"
#include "emulator/drives/fat/fat_file.h"
#include "emulator/drives/fat/fat_mount.h"
#include "fuzz_check.h"

namespace {

using namespace emulator::fat;

constexpr std::uint32_t largest_image_kib = 64 * 1024;
constexpr std::size_t sector_record = 4 + 512;
// Bounds of one input's work, so that each input stays quick.
constexpr int most_directories = 64;
constexpr int deepest = 8;
constexpr std::size_t most_bytes_read = 1 << 20;

// The image the input describes, in a file of its own in memory; -1 when it cannot be made.
int image_of(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return -1;
  const std::uint32_t kib = std::clamp<std::uint32_t>(get32(data), 1, largest_image_kib);
  const int fd = ::memfd_create("fat-image", MFD_CLOEXEC);
  if (fd < 0) return -1;
  const std::uint64_t bytes = std::uint64_t{kib} * 1024;
  if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    ::close(fd);
    return -1;
  }
  for (std::size_t at = 4; at + sector_record <= size; at += sector_record) {
    const std::uint64_t offset = std::uint64_t{get32(data + at)} * 512;
    if (offset + 512 > bytes) continue;
    if (::pwrite(fd, data + at + 4, 512, static_cast<off_t>(offset)) != 512) break;
  }
  return fd;
}

std::string path_of(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

struct Budget {
  int directories = 0;
  std::size_t bytes_read = 0;
};

void read_whole(FatVolume& v, const Entry& e, Budget& budget) {
  const int file = open_file(v, e);
  std::vector<std::uint8_t> buffer(4096);
  std::uint32_t position = 0;
  while (budget.bytes_read < most_bytes_read) {
    bool error = false;
    const std::size_t n = read_file(v, file, position, buffer.data(), buffer.size(), error);
    if (n == 0) break;
    position += static_cast<std::uint32_t>(n);
    budget.bytes_read += n;
  }
  close_file(v, file);
}

void read_tree(FatVolume& v, std::uint32_t directory, int depth, Budget& budget) {
  if (depth > deepest || ++budget.directories > most_directories) return;
  for (const Entry& e : list_entries(v, directory)) {
    if (e.is_directory()) {
      read_tree(v, directory_of(v, e), depth + 1, budget);
    } else {
      read_whole(v, e, budget);
    }
  }
}

// What the program does to a drive, and more: a new file written and cut, an old file written
// into, shortened, renamed and erased, each request committed as DOS's side commits it.
void change_volume(FatVolume& v) {
  const std::uint32_t root = root_directory(v);
  const std::vector<std::uint8_t> text(3000, 'q');
  Entry made;
  if (create_entry(v, root, "TMPCFG.$$$", 0x20, made) == Result::ok) {
    const int file = open_file(v, made);
    bool error = false;
    write_file(v, file, 0, text.data(), text.size(), error);
    set_file_end(v, file, 700);
    write_file(v, file, 5000, text.data(), 100, error);
    close_file(v, file);
    commit(v);
  }
  std::vector<Entry> entries = list_entries(v, root);
  for (const Entry& e : entries) {
    if (e.is_directory()) continue;
    const int file = open_file(v, e);
    bool error = false;
    write_file(v, file, e.size() / 2, text.data(), 64, error);
    set_file_end(v, file, e.size() / 3);
    close_file(v, file);
    commit(v);
    break;
  }
  if (std::optional<Entry> e = find_entry(v, root, "TMPCFG.$$$")) {
    rename_entry(v, *e, root, "CONFIG.NEW");
    commit(v);
  }
  entries = list_entries(v, root);
  for (const Entry& e : entries) {
    if (e.is_directory()) continue;
    erase_entry(v, e);
    commit(v);
    break;
  }
}

// Whether the image holds a sound volume; what is wrong goes to standard error.
bool sound(const std::string& path) {
  MountResult m = mount_image(path, 0, true);
  if (!m.volume) {
    std::fprintf(stderr, "the volume cannot be mounted: %s\n", m.problem.c_str());
    return false;
  }
  const CheckReport report = check_mounted_volume(*m.volume);
  unmount(*m.volume);
  for (const std::string& damage : report.damage)
    std::fprintf(stderr, "damage: %s\n", damage.c_str());
  return report.sound();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = image_of(data, size);
  if (fd < 0) return 0;
  const std::string path = path_of(fd);
  MountResult m = mount_image(path, 0, false);
  if (m.volume) {
    Budget budget;
    read_tree(*m.volume, root_directory(*m.volume), 0, budget);
    const bool sound_before = check_mounted_volume(*m.volume).sound();
    change_volume(*m.volume);
    commit(*m.volume);
    unmount(*m.volume);
    // The writer keeps a sound volume sound, whatever it was asked to do.
    if (sound_before) FUZZ_REQUIRE(sound(path));
  }
  ::close(fd);
  return 0;
}
