// A stand-in for the kernel's FAT driver, answering for a host directory as the driver answers
// for a FAT file system mounted by Linux, with the short names and attributes a test gives.
#ifndef QUORVEL_TESTS_EMULATOR_DRIVES_LINUX_FAT_STAND_IN_H
#define QUORVEL_TESTS_EMULATOR_DRIVES_LINUX_FAT_STAND_IN_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/dos_kernel/dos_words.h"
#include "emulator/dos_terms/dos_attributes.h"
#include "emulator/drives/linux_fat_mount.h"

namespace emulator::dos_kernel::testing {

// What the stand-in driver knows of its volume, kept by the test to look at afterwards.
struct StandInVolume {
  // Host name (as Linux shows it) and short name of the entries that have a long name, in the
  // order the volume holds them. Every other entry is reported with its host name as its short
  // name, as the driver reports an entry without a long name.
  std::vector<std::pair<std::string, std::string>> short_names;
  bool answers = true;                         // false: the directory ioctl fails
  std::map<ino_t, std::uint8_t> attributes;    // by inode; absent: archive only
  std::vector<std::uint8_t> attributes_given;  // every byte the drive set, in order
};

class StandInDriver : public FatMount {
 public:
  explicit StandInDriver(std::shared_ptr<StandInVolume> volume) : volume_(std::move(volume)) {}

  std::optional<std::vector<FatNameRecord>> read_directory(int directory_fd) override {
    if (!volume_->answers) return std::nullopt;
    std::vector<FatNameRecord> records;
    for (const auto& [host_name, short_name] : volume_->short_names) {
      struct stat s {};
      if (::fstatat(directory_fd, host_name.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0) {
        records.push_back({short_name, host_name});
      }
    }
    DIR* d = ::fdopendir(::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d == nullptr) return std::nullopt;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || has_long_name(name)) continue;
      records.push_back({name, ""});
    }
    ::closedir(d);
    return records;
  }

  std::optional<std::uint8_t> attributes(int fd) override {
    struct stat s {};
    if (::fstat(fd, &s) != 0) return std::nullopt;
    auto it = volume_->attributes.find(s.st_ino);
    std::uint8_t bits = it == volume_->attributes.end() ? attribute::archive : it->second;
    return S_ISDIR(s.st_mode) ? bits | attribute::directory : bits;
  }

  bool set_attributes(int fd, std::uint8_t attributes) override {
    struct stat s {};
    if (::fstat(fd, &s) != 0) return false;
    volume_->attributes[s.st_ino] = attributes;
    volume_->attributes_given.push_back(attributes);
    return true;
  }

 private:
  bool has_long_name(const std::string& name) const {
    for (const auto& [host_name, short_name] : volume_->short_names) {
      if (host_name == name) return true;
    }
    return false;
  }
  std::shared_ptr<StandInVolume> volume_;
};

}  // namespace emulator::dos_kernel::testing

#endif
