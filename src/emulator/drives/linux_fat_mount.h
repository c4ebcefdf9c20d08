// A FAT file system that Linux has mounted (vfat, msdos): the volume's own short names and
// attribute bytes, asked of the kernel's FAT driver through its ioctls. The interface is what a
// directory drive needs of the driver, so that a stand-in can answer where the driver is absent.
#ifndef QUORVEL_EMULATOR_DRIVES_LINUX_FAT_MOUNT_H
#define QUORVEL_EMULATOR_DRIVES_LINUX_FAT_MOUNT_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "emulator/drives/drive_words.h"

namespace emulator::drives {

// One directory entry as the driver reports it: the short name kept on the volume and, when the
// entry has one, its long name (which is then the name Linux shows).
struct FatNameRecord {
  std::string short_name;
  std::string long_name;
};

class FatMount {
 public:
  virtual ~FatMount() = default;
  // The entries of the directory open as `directory_fd`, "." and ".." left out; nothing when
  // the driver does not give them.
  virtual std::optional<std::vector<FatNameRecord>> read_directory(int directory_fd) = 0;
  // The attribute byte of the file or directory open as `fd` (not an O_PATH descriptor).
  virtual std::optional<std::uint8_t> attributes(int fd) = 0;
  // Gives it `attributes`; false when the driver refuses.
  virtual bool set_attributes(int fd, std::uint8_t attributes) = 0;
};

// Whether the file or directory open as `fd` lies on a FAT file system mounted by Linux.
bool on_fat_mount(int fd);

// The kernel's FAT driver.
std::unique_ptr<FatMount> kernel_fat_mount();

// The host name (the one Linux shows) and the DOS name of a reported entry.
std::string host_name_of(const FatNameRecord& record);
std::string dos_name_of(const FatNameRecord& record);

}  // namespace emulator::drives

#endif
