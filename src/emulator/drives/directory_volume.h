// The directory kind of drive: a host directory as a DOS volume.
//
// Every request works relative to open directory descriptors (openat and friends with
// O_NOFOLLOW, renameat2), so that a name swapped between two system calls cannot redirect it.
// Links: reading may follow a symbolic link that stays inside the drive (a link leading outside,
// or nowhere, is not seen at all). Nothing is ever written, erased, renamed or changed through a
// link: creating a name that is a symbolic link, or a file with more than one hard link,
// replaces the name with a new file; erasing and renaming act on the name itself; such a name
// cannot be opened for writing or have its attributes changed, nor can anything in a directory
// that was reached through a link. Names follow HostNames (host_names.h).
//
// On a FAT file system mounted by Linux the volume has names and attributes of its own: DOS sees
// each entry under its short name and attribute byte as the FAT driver reports them
// (linux_fat_mount.h), and a file made there is seen under the name the volume gave it.
//
// New files get permission bits from the umask limited by those of the drive's directory and,
// when running as root, its owner and group, as a FAT mount's uid, gid and umask options do.
#ifndef QUORVEL_EMULATOR_DIRECTORY_VOLUME_H
#define QUORVEL_EMULATOR_DIRECTORY_VOLUME_H

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/drives/drive_words.h"
#include "emulator/drives/host_names.h"
#include "emulator/drives/linux_fat_mount.h"
#include "emulator/drives/volume.h"

namespace emulator::drives {

class HostDirectory;

class DirectoryVolume : public Volume {
 public:
  // The volume for `host_directory`; null when it is not a directory that can be opened.
  // `fat_mount` answers for the FAT driver; without it the kernel's does, when the directory
  // lies on a FAT file system mounted by Linux.
  static std::unique_ptr<DirectoryVolume> mount(const std::string& host_directory,
                                                std::unique_ptr<FatMount> fat_mount = nullptr);
  ~DirectoryVolume() override;

  // The DOS names of the directories that lead from the root to `host_path` (host names below
  // the root, separated by '/'); nothing when DOS cannot reach it as a directory.
  std::optional<std::vector<std::string>> dos_directory(const std::string& host_path);
  // Whether the drive is a FAT mount whose driver did not give the short names of some
  // directory read so far: its long names have no DOS name.
  bool short_names_missing() const { return short_names_missing_; }
  // Whether the drive is a FAT file system mounted by Linux, whose driver marks every file it
  // makes or writes for the backup (the archive bit), as DOS does.
  bool is_fat_mount() const { return fat_mount_ != nullptr; }

  Opened<VolumeDirectory> root() override;
  Opened<VolumeDirectory> open_directory(VolumeDirectory& directory,
                                         const std::string& name) override;
  std::optional<VolumeEntry> look_up(VolumeDirectory& directory, const std::string& name) override;
  std::vector<VolumeEntry> list(VolumeDirectory& directory) override;
  Opened<VolumeFile> open(VolumeDirectory& directory, const std::string& name,
                          Access access) override;
  Opened<VolumeFile> create(VolumeDirectory& directory, const std::string& name,
                            std::uint16_t attributes) override;
  std::uint16_t erase(VolumeDirectory& directory, const std::string& name) override;
  std::uint16_t rename(VolumeDirectory& from, const std::string& from_name, VolumeDirectory& to,
                       const std::string& to_name) override;
  std::uint16_t set_attributes(VolumeDirectory& directory, const std::string& name,
                               std::uint16_t attributes) override;
  // A read-only host file system is found when the drive is mounted; every other refusal comes
  // from the host at the request itself.
  bool may_write(std::string& why) override;
  FreeSpace free_space() override;
  void note_no_room(VolumeDirectory& directory, const std::string& name) override;

 private:
  DirectoryVolume(int root_fd, std::string root_path, std::unique_ptr<FatMount> fat_mount);
  struct Reached;
  std::optional<Reached> follow(std::vector<std::string> path);
  std::unique_ptr<HostDirectory> directory_at(std::vector<std::string> path, bool through_link);
  HostNames& names(HostDirectory& directory);
  std::optional<std::string> host_name(HostDirectory& directory, const std::string& name);
  std::optional<VolumeEntry> entry(HostDirectory& directory, const std::string& host_name,
                                   const std::string& dos_name);
  int new_file(HostDirectory& directory, const std::string& host_name, bool replace);
  std::uint16_t attributes_of(int fd, const struct stat& status);
  std::uint16_t give_attributes(int fd, const struct stat& status, std::uint16_t attributes);

  int root_fd_;
  std::string root_path_;  // real path, for absolute link targets
  mode_t umask_;
  std::map<std::pair<dev_t, ino_t>, HostNames> names_;
  std::unique_ptr<FatMount> fat_mount_;  // null: not a FAT file system mounted by Linux
  bool short_names_missing_ = false;
};

}  // namespace emulator::drives

#endif
