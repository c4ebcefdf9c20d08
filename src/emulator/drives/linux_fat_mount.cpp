// The kernel's FAT driver asked for short names and attributes.
#include "emulator/drives/linux_fat_mount.h"

#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>

#include "emulator/dos_terms/dos_names.h"
#include "emulator/drives/drive_words.h"

namespace emulator::drives {
namespace {

// Entries beyond this many make the directory one the driver did not answer for: a FAT
// directory holds at most 65536 entries, long-name slots included.
constexpr std::size_t max_entries = 65536;

std::string name_in(const __fat_dirent& d) {
  std::size_t length = d.d_reclen;
  if (length >= sizeof d.d_name) return {};
  return std::string(d.d_name, ::strnlen(d.d_name, length));
}

class KernelFatMount : public FatMount {
 public:
  std::optional<std::vector<FatNameRecord>> read_directory(int directory_fd) override {
    if (::lseek(directory_fd, 0, SEEK_SET) != 0) return std::nullopt;
    std::vector<FatNameRecord> records;
    for (std::size_t i = 0; i <= max_entries + 2; ++i) {
      __fat_dirent both[2] = {};
      int result = ::ioctl(directory_fd, VFAT_IOCTL_READDIR_BOTH, both);
      if (result < 0) return std::nullopt;
      // The driver answers 0, with an empty first record, at the directory's end.
      if (result == 0 || both[0].d_reclen == 0) return records;
      FatNameRecord record{name_in(both[0]), name_in(both[1])};
      if (record.short_name.empty()) return std::nullopt;
      if (record.short_name == "." || record.short_name == "..") continue;
      records.push_back(std::move(record));
    }
    return std::nullopt;
  }

  std::optional<std::uint8_t> attributes(int fd) override {
    __u32 value = 0;
    if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &value) != 0) return std::nullopt;
    return static_cast<std::uint8_t>(value);
  }

  bool set_attributes(int fd, std::uint8_t attributes) override {
    __u32 value = attributes;
    return ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &value) == 0;
  }
};

}  // namespace

bool on_fat_mount(int fd) {
  struct statfs s {};
  return ::fstatfs(fd, &s) == 0 && s.f_type == MSDOS_SUPER_MAGIC;
}

std::unique_ptr<FatMount> kernel_fat_mount() {
  return std::make_unique<KernelFatMount>();
}

std::string host_name_of(const FatNameRecord& record) {
  return record.long_name.empty() ? record.short_name : record.long_name;
}

std::string dos_name_of(const FatNameRecord& record) {
  return dos_upper(record.short_name);
}

}  // namespace emulator::drives
