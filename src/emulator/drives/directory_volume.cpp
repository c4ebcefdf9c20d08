// A host directory as a DOS volume: names, links, files and attributes relative to open
// directory descriptors.
#include "emulator/drives/directory_volume.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <set>

#include "emulator/dos_terms/dos_attributes.h"
#include "emulator/dos_terms/dos_errors.h"
#include "emulator/drives/host_attributes.h"
#include "host_io/host_durability.h"

namespace emulator::drives {

namespace {

constexpr int max_link_steps = 40;
constexpr int file_flags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// A descriptor closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += text[i];
    }
  }
  return parts;
}

// Applies "." and ".."; false when ".." would climb above the drive's root.
bool tidy(std::vector<std::string>& path) {
  std::vector<std::string> out;
  for (const std::string& part : path) {
    if (part == ".") continue;
    if (part == "..") {
      if (out.empty()) return false;
      out.pop_back();
    } else {
      out.push_back(part);
    }
  }
  path = std::move(out);
  return true;
}

class HostFile : public VolumeFile {
 public:
  // `written`: the file was made or emptied for this handle, so its close has something to flush.
  HostFile(int fd, bool written) : fd_(fd), written_(written) {
    struct stat s {};
    if (::fstat(fd_, &s) == 0) identity_ = {s.st_dev, s.st_ino};
  }
  ~HostFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  Transfer read(std::uint64_t position, std::uint8_t* bytes, std::size_t count) override {
    const host_io::Transfer t = host_io::read_at(fd_, bytes, count, position);
    if (t.error == 0) return {t.bytes, 0};
    return {t.bytes, host_error(fd_, t.error, false, error::access_denied, error::access_denied)};
  }
  // A full host disk ends the write early, as a full DOS disk does.
  Transfer write(std::uint64_t position, const std::uint8_t* bytes, std::size_t count) override {
    const host_io::Transfer t = host_io::write_at(fd_, bytes, count, position);
    written_ = true;
    if (t.outcome == host_io::Outcome::done) return {t.bytes, 0};
    return {t.bytes, host_error(fd_, t.error, true, 0, error::access_denied)};
  }
  std::uint16_t set_size(std::uint64_t size) override {
    written_ = true;
    if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return 0;
    return host_error(fd_, errno, true, error::access_denied, error::access_denied);
  }
  std::uint16_t close() override {
    int fd = std::exchange(fd_, -1);
    bool released = true;
    if (reserved_) {
      // Blocks reserved past the file's end stay allocated until the file is cut there.
      struct stat s {};
      released = ::fstat(fd, &s) == 0 && ::ftruncate(fd, s.st_size) == 0;
    }
    int failure = released ? 0 : errno;
    if (failure == 0 && written_) failure = host_io::flush_file(fd);
    // Named while the descriptor still says which file it is.
    const std::uint16_t answer =
        failure == 0 ? 0
                     : host_error(fd, failure, true, error::access_denied, error::access_denied);
    if (::close(fd) == 0 || answer != 0) return answer;
    return host_error(-1, errno, true, error::access_denied, error::access_denied);
  }
  std::uint16_t commit() override {
    if (!written_) return 0;
    if (const int failure = host_io::flush_file(fd_)) {
      return host_error(fd_, failure, true, error::access_denied, error::access_denied);
    }
    written_ = false;
    return 0;
  }
  // The blocks are allocated without changing the file's size, so that a run that ends early
  // leaves no bytes on the host that the program never wrote. A file being written on gets as
  // much room again as lies before the place written, up to max_allocation_step at a time: a
  // large file costs a few calls rather than one for every buffer. What lies past its end at its
  // close is given back.
  std::uint64_t reserve(std::uint64_t position, std::size_t count) override {
    const std::uint64_t ahead =
        std::max<std::uint64_t>(count, std::min<std::uint64_t>(position, max_allocation_step));
    if (allocate(position, ahead)) return ahead;
    // A disk that is nearly full may still have room for what was asked.
    if (ahead > count && allocate(position, count)) return count;
    return 0;
  }
  bool same_file(const VolumeFile& other) const override {
    const auto* host = dynamic_cast<const HostFile*>(&other);
    return host != nullptr && host->identity_ == identity_;
  }

 private:
  static constexpr std::uint64_t max_allocation_step = 4u << 20;

  bool allocate(std::uint64_t position, std::uint64_t count) {
    int result;
    do {
      result = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(position),
                           static_cast<off_t>(count));
    } while (result != 0 && errno == EINTR);
    if (result != 0) return false;
    reserved_ = true;
    return true;
  }

  int fd_;
  bool written_;  // since it was opened or last flushed
  bool reserved_ = false;
  std::pair<dev_t, ino_t> identity_{};
};

Opened<VolumeFile> opened_file(int fd, bool written) {
  return {std::make_unique<HostFile>(fd, written), 0};
}

Opened<VolumeFile> file_error(std::uint16_t e) {
  return {nullptr, e};
}

// Whether a host entry may be changed by DOS under its own name: a plain file or directory, not
// a symbolic link and not a file that other names share.
bool changeable(const struct stat& s) {
  if (S_ISDIR(s.st_mode)) return true;
  return S_ISREG(s.st_mode) && s.st_nlink == 1;
}

}  // namespace

class HostDirectory : public VolumeDirectory {
 public:
  HostDirectory(Fd fd, std::vector<std::string> path, bool through_link, const struct stat& s)
      : fd(std::move(fd)),
        path(std::move(path)),
        through_link(through_link),
        key{s.st_dev, s.st_ino} {}
  Fd fd;                          // O_RDONLY | O_DIRECTORY
  std::vector<std::string> path;  // host names from the root, links resolved
  bool through_link;              // reached through a symbolic link: DOS may only read in it
  std::pair<dev_t, ino_t> key;
};

// Where a host path leads once its links are resolved: the directory that holds the final
// entry, that entry's host name and status. The root itself has no parent.
struct DirectoryVolume::Reached {
  std::unique_ptr<HostDirectory> parent;
  std::string name;
  struct stat status {};
  bool through_link = false;
};

namespace {

HostDirectory& host(VolumeDirectory& directory) {
  return static_cast<HostDirectory&>(directory);
}

// A change of names in `directory` is on the medium, as DOS writes a directory entry at once.
std::uint16_t flushed_directory(HostDirectory& directory) {
  const int failure = host_io::flush_directory(directory.fd.get());
  if (failure == 0) return 0;
  return host_error(directory.fd.get(), failure, true, error::access_denied, error::access_denied);
}

}  // namespace

std::unique_ptr<DirectoryVolume> DirectoryVolume::mount(const std::string& host_directory,
                                                        std::unique_ptr<FatMount> fat_mount) {
  char real[PATH_MAX];
  if (::realpath(host_directory.c_str(), real) == nullptr) return nullptr;
  int fd = ::open(real, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!fat_mount && on_fat_mount(fd)) fat_mount = kernel_fat_mount();
  return std::unique_ptr<DirectoryVolume>(new DirectoryVolume(fd, real, std::move(fat_mount)));
}

DirectoryVolume::DirectoryVolume(int root_fd, std::string root_path,
                                 std::unique_ptr<FatMount> fat_mount)
    : root_fd_(root_fd), root_path_(std::move(root_path)), fat_mount_(std::move(fat_mount)) {
  umask_ = ::umask(0);
  ::umask(umask_);
}

DirectoryVolume::~DirectoryVolume() {
  ::close(root_fd_);
}

std::unique_ptr<HostDirectory> DirectoryVolume::directory_at(std::vector<std::string> path,
                                                             bool through_link) {
  Fd fd(::fcntl(root_fd_, F_DUPFD_CLOEXEC, 0));
  if (!fd) return nullptr;
  for (const std::string& part : path) {
    Fd next(::openat(fd.get(), part.c_str(), O_RDONLY | O_DIRECTORY | file_flags));
    if (!next) return nullptr;
    fd = std::move(next);
  }
  struct stat s {};
  if (::fstat(fd.get(), &s) != 0) return nullptr;
  return std::make_unique<HostDirectory>(std::move(fd), std::move(path), through_link, s);
}

// Walks `path` (host names from the root) component by component without following any link
// by itself: a link's text is read and walked again from the root, so that neither ".." nor an
// absolute target leaves the drive.
std::optional<DirectoryVolume::Reached> DirectoryVolume::follow(std::vector<std::string> path) {
  bool through_link = false;
  for (int step = 0; step <= max_link_steps; ++step) {
    if (!tidy(path) || path.empty()) return std::nullopt;
    std::vector<std::string> walked;
    std::unique_ptr<HostDirectory> here = directory_at({}, through_link);
    if (!here) return std::nullopt;
    bool relinked = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
      struct stat s {};
      if (::fstatat(here->fd.get(), path[i].c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
      }
      bool last = i + 1 == path.size();
      if (S_ISLNK(s.st_mode)) {
        char text[PATH_MAX];
        ssize_t n = ::readlinkat(here->fd.get(), path[i].c_str(), text, sizeof text - 1);
        if (n <= 0) return std::nullopt;
        std::string target(text, static_cast<std::size_t>(n));
        std::vector<std::string> next;
        if (target.front() == '/') {
          const std::string inside = root_path_ == "/" ? root_path_ : root_path_ + "/";
          if (target != root_path_ && target.compare(0, inside.size(), inside) != 0) {
            return std::nullopt;
          }
          next = split(target.substr(std::min(target.size(), inside.size() - 1)));
        } else {
          next = walked;
          for (std::string& part : split(target))
            next.push_back(std::move(part));
        }
        for (std::size_t j = i + 1; j < path.size(); ++j)
          next.push_back(path[j]);
        path = std::move(next);
        through_link = true;
        relinked = true;
        break;
      }
      if (last) {
        if (!S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode)) return std::nullopt;
        return Reached{std::move(here), path[i], s, through_link};
      }
      if (!S_ISDIR(s.st_mode)) return std::nullopt;
      walked.push_back(path[i]);
      Fd next(::openat(here->fd.get(), path[i].c_str(), O_RDONLY | O_DIRECTORY | file_flags));
      struct stat ds {};
      if (!next || ::fstat(next.get(), &ds) != 0) return std::nullopt;
      here = std::make_unique<HostDirectory>(std::move(next), walked, through_link, ds);
    }
    if (!relinked) return std::nullopt;
  }
  return std::nullopt;
}

HostNames& DirectoryVolume::names(HostDirectory& directory) {
  HostNames& table = names_[directory.key];
  std::vector<std::string> seen;
  Fd listing(::openat(directory.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* d = listing ? ::fdopendir(listing.release()) : nullptr;
  if (d == nullptr) return table;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat s {};
    if (::fstatat(directory.fd.get(), name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(s.st_mode) || S_ISDIR(s.st_mode)) {
      seen.push_back(name);
    } else if (S_ISLNK(s.st_mode)) {
      std::vector<std::string> path = directory.path;
      path.push_back(name);
      if (follow(path)) seen.push_back(name);
    }
  }
  ::closedir(d);
  if (!fat_mount_) {
    table.update(seen);
    return table;
  }
  std::optional<std::vector<FatNameRecord>> records =
      fat_mount_->read_directory(directory.fd.get());
  if (!records) {
    short_names_missing_ = true;
    table.update(seen, false);
    return table;
  }
  const std::set<std::string> visible(seen.begin(), seen.end());
  std::map<std::string, std::string> dos_by_host;
  for (const FatNameRecord& record : *records) {
    std::string name = host_name_of(record);
    if (visible.count(name) != 0) dos_by_host.emplace(name, dos_name_of(record));
  }
  table.take(dos_by_host);
  return table;
}

namespace {

// The file open as `fd` (O_PATH too) opened again for reading, as the FAT driver's ioctls need.
Fd readable(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
}

}  // namespace

std::uint16_t DirectoryVolume::attributes_of(int fd, const struct stat& status) {
  if (!fat_mount_) return host_attributes(fd, status);
  Fd opened = readable(fd);
  std::optional<std::uint8_t> bits =
      opened ? fat_mount_->attributes(opened.get()) : std::optional<std::uint8_t>();
  if (!bits) return host_attributes(fd, status);
  std::uint16_t kind = S_ISDIR(status.st_mode) ? attribute::directory : 0;
  return kind | (*bits & attribute::changeable);
}

std::uint16_t DirectoryVolume::give_attributes(int fd, const struct stat& status,
                                               std::uint16_t attributes) {
  if (!fat_mount_) return set_host_attributes(fd, status, attributes);
  Fd opened = readable(fd);
  std::uint8_t bits = static_cast<std::uint8_t>(attributes & attribute::changeable);
  if (!opened || !fat_mount_->set_attributes(opened.get(), bits)) return error::access_denied;
  return 0;
}

std::optional<std::string> DirectoryVolume::host_name(HostDirectory& directory,
                                                      const std::string& name) {
  return names(directory).host_name(name);
}

std::optional<VolumeEntry> DirectoryVolume::entry(HostDirectory& directory,
                                                  const std::string& host_name,
                                                  const std::string& dos_name) {
  std::vector<std::string> path = directory.path;
  path.push_back(host_name);
  std::optional<Reached> reached = follow(path);
  if (!reached) return std::nullopt;
  Fd fd(::openat(reached->parent->fd.get(), reached->name.c_str(), O_PATH | file_flags));
  struct stat s {};
  if (!fd || ::fstat(fd.get(), &s) != 0) return std::nullopt;
  if (!S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode)) return std::nullopt;
  VolumeEntry e;
  e.name = dos_name;
  e.attributes = attributes_of(fd.get(), s);
  e.size = S_ISREG(s.st_mode) ? static_cast<std::uint64_t>(s.st_size) : 0;
  return e;
}

std::optional<std::vector<std::string>> DirectoryVolume::dos_directory(
    const std::string& host_path) {
  std::vector<std::string> dos_path;
  Opened<VolumeDirectory> here = root();
  for (const std::string& part : split(host_path)) {
    if (!here.object) return std::nullopt;
    std::optional<std::string> name = names(host(*here.object)).dos_name(part);
    if (!name) return std::nullopt;
    dos_path.push_back(*name);
    here = open_directory(*here.object, *name);
  }
  if (!here.object) return std::nullopt;
  return dos_path;
}

Opened<VolumeDirectory> DirectoryVolume::root() {
  std::unique_ptr<HostDirectory> d = directory_at({}, false);
  if (!d) return {nullptr, error::path_not_found};
  return {std::move(d), 0};
}

Opened<VolumeDirectory> DirectoryVolume::open_directory(VolumeDirectory& directory,
                                                        const std::string& name) {
  HostDirectory& d = host(directory);
  std::optional<std::string> found = host_name(d, name);
  if (!found) return {nullptr, error::path_not_found};
  std::vector<std::string> path = d.path;
  path.push_back(*found);
  std::optional<Reached> reached = follow(path);
  if (!reached || !S_ISDIR(reached->status.st_mode)) return {nullptr, error::path_not_found};
  std::vector<std::string> real = reached->parent->path;
  real.push_back(reached->name);
  std::unique_ptr<HostDirectory> opened =
      directory_at(std::move(real), d.through_link || reached->through_link);
  if (!opened) return {nullptr, error::path_not_found};
  return {std::move(opened), 0};
}

std::optional<VolumeEntry> DirectoryVolume::look_up(VolumeDirectory& directory,
                                                    const std::string& name) {
  HostDirectory& d = host(directory);
  std::optional<std::string> found = host_name(d, name);
  if (!found) return std::nullopt;
  return entry(d, *found, name);
}

std::vector<VolumeEntry> DirectoryVolume::list(VolumeDirectory& directory) {
  HostDirectory& d = host(directory);
  std::vector<VolumeEntry> entries;
  for (const auto& [dos_name, host_name] : names(d).by_dos_name()) {
    if (std::optional<VolumeEntry> e = entry(d, host_name, dos_name)) entries.push_back(*e);
  }
  return entries;
}

Opened<VolumeFile> DirectoryVolume::open(VolumeDirectory& directory, const std::string& name,
                                         Access access) {
  HostDirectory& d = host(directory);
  std::optional<std::string> found = host_name(d, name);
  if (!found) return file_error(error::file_not_found);
  if (access == Access::read) {
    std::vector<std::string> path = d.path;
    path.push_back(*found);
    std::optional<Reached> reached = follow(path);
    if (!reached) return file_error(error::file_not_found);
    int fd = ::openat(reached->parent->fd.get(), reached->name.c_str(), O_RDONLY | file_flags);
    struct stat s {};
    if (fd < 0 || ::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
      if (fd >= 0) ::close(fd);
      return file_error(error::access_denied);
    }
    return opened_file(fd, false);
  }
  if (d.through_link) return file_error(error::access_denied);
  int mode = access == Access::write ? O_WRONLY : O_RDWR;
  int fd = ::openat(d.fd.get(), found->c_str(), mode | file_flags);
  if (fd < 0) {
    return file_error(
        host_error(d.fd.get(), errno, true, error::access_denied, error::access_denied, *found));
  }
  struct stat s {};
  if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || !changeable(s)) {
    if (fd >= 0) ::close(fd);
    return file_error(error::access_denied);
  }
  return opened_file(fd, false);
}

// A new file under `host_name`: made in its place, or (with `replace`) made under a name of its
// own and then renamed over the old entry, which is thereby gone as a name and untouched as a
// file. The descriptor, or -1.
int DirectoryVolume::new_file(HostDirectory& directory, const std::string& host_name,
                              bool replace) {
  struct stat drive {};
  if (::fstat(root_fd_, &drive) != 0) return -1;
  mode_t mode = 0666 & ~umask_ & drive.st_mode;
  static unsigned made = 0;
  std::string made_name =
      replace ? ".quorvel-new-" + std::to_string(::getpid()) + "-" + std::to_string(++made)
              : host_name;
  int fd =
      ::openat(directory.fd.get(), made_name.c_str(), O_RDWR | O_CREAT | O_EXCL | file_flags, mode);
  if (fd < 0) return -1;
  // A FAT volume keeps no owner or permissions: the mount's options give them, and the FAT
  // driver refuses an owner other than theirs.
  bool ok = fat_mount_ != nullptr || ::fchmod(fd, mode) == 0;
  if (ok && !fat_mount_ && ::geteuid() == 0) ok = ::fchown(fd, drive.st_uid, drive.st_gid) == 0;
  if (ok && replace) {
    const int failure = host_io::rename_at(directory.fd.get(), made_name.c_str(),
                                           directory.fd.get(), host_name.c_str(), 0);
    ok = failure == 0;
    errno = failure;
  }
  if (!ok) {
    const int failure = errno;
    host_io::remove_at(directory.fd.get(), made_name.c_str(), 0);
    ::close(fd);
    errno = failure;
    return -1;
  }
  return fd;
}

// The file of `host_name` emptied in place when it is a plain file of its own; -1 otherwise
// (checked on the file opened, should the name have changed meanwhile).
static int empty_in_place(HostDirectory& directory, const std::string& host_name) {
  int fd = ::openat(directory.fd.get(), host_name.c_str(), O_RDWR | file_flags);
  struct stat s {};
  if (fd >= 0 && ::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && changeable(s) &&
      ::ftruncate(fd, 0) == 0) {
    return fd;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

Opened<VolumeFile> DirectoryVolume::create(VolumeDirectory& directory, const std::string& name,
                                           std::uint16_t attributes) {
  HostDirectory& d = host(directory);
  if (d.through_link) return file_error(error::access_denied);
  HostNames& table = names(d);
  std::optional<std::string> found = table.host_name(name);
  std::string host_name = found ? *found : name;
  // A host entry of that spelling that DOS knows under another name stays that other file.
  if (!found && table.dos_name(host_name)) return file_error(error::access_denied);

  int fd = -1;
  struct stat s {};
  if (::fstatat(d.fd.get(), host_name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) fd = new_file(d, host_name, false);
  } else if (S_ISREG(s.st_mode) && s.st_nlink == 1) {
    fd = empty_in_place(d, host_name);
    if (fd < 0) fd = new_file(d, host_name, true);
  } else if (S_ISLNK(s.st_mode) || S_ISREG(s.st_mode)) {
    fd = new_file(d, host_name, true);
  }
  if (fd < 0) {
    return file_error(
        host_error(d.fd.get(), errno, true, error::access_denied, error::access_denied, host_name));
  }
  table.claim(host_name, name);
  // An emptied file takes the new attributes as a new one does. A FAT driver gives the file it
  // makes (or empties) the archive bit, which the bits asked for do not take back.
  if (fat_mount_) attributes |= attribute::archive;
  struct stat now {};
  if (::fstat(fd, &now) == 0) give_attributes(fd, now, attributes);
  // DOS writes the new entry at once; an emptied file's new size goes with its close.
  if (const int failure = host_io::flush_directory(d.fd.get())) {
    ::close(fd);
    return file_error(
        host_error(d.fd.get(), failure, true, error::access_denied, error::access_denied));
  }
  return opened_file(fd, true);
}

std::uint16_t DirectoryVolume::erase(VolumeDirectory& directory, const std::string& name) {
  HostDirectory& d = host(directory);
  if (d.through_link) return error::access_denied;
  HostNames& table = names(d);
  std::optional<std::string> found = table.host_name(name);
  if (!found) return error::file_not_found;
  if (const int failure = host_io::remove_at(d.fd.get(), found->c_str(), 0)) {
    return host_error(d.fd.get(), failure, true, error::access_denied, error::access_denied,
                      *found);
  }
  table.forget(*found);
  return flushed_directory(d);
}

std::uint16_t DirectoryVolume::rename(VolumeDirectory& from, const std::string& from_name,
                                      VolumeDirectory& to, const std::string& to_name) {
  HostDirectory& f = host(from);
  HostDirectory& t = host(to);
  if (f.through_link || t.through_link) return error::access_denied;
  std::optional<std::string> source = host_name(f, from_name);
  if (!source) return error::file_not_found;
  HostNames& target_names = names(t);
  if (target_names.host_name(to_name) || target_names.dos_name(to_name)) {
    return error::access_denied;
  }
  if (const int failure = host_io::rename_at(f.fd.get(), source->c_str(), t.fd.get(),
                                             to_name.c_str(), RENAME_NOREPLACE)) {
    return host_error(f.fd.get(), failure, true, error::access_denied, error::access_denied,
                      *source);
  }
  names(f).forget(*source);
  names(t).claim(to_name, to_name);
  // The new name first: a power cut in between leaves the file under both names rather than none.
  if (std::uint16_t e = flushed_directory(t)) return e;
  return f.key == t.key ? 0 : flushed_directory(f);
}

std::uint16_t DirectoryVolume::set_attributes(VolumeDirectory& directory, const std::string& name,
                                              std::uint16_t attributes) {
  HostDirectory& d = host(directory);
  if (d.through_link) return error::access_denied;
  std::optional<std::string> found = host_name(d, name);
  if (!found) return error::file_not_found;
  Fd fd(::openat(d.fd.get(), found->c_str(), O_PATH | file_flags));
  struct stat s {};
  if (!fd || ::fstat(fd.get(), &s) != 0 || !changeable(s)) return error::access_denied;
  return give_attributes(fd.get(), s, attributes);
}

bool DirectoryVolume::may_write(std::string& why) {
  why.clear();
  return true;
}

FreeSpace DirectoryVolume::free_space() {
  struct statvfs s {};
  // A host that cannot say has no limit known here: each write is tried, as for real.
  if (::fstatvfs(root_fd_, &s) != 0) return {1, std::numeric_limits<std::uint64_t>::max()};
  // Root may also fill the blocks the file system keeps back for it.
  const std::uint64_t free_blocks = ::geteuid() == 0 ? s.f_bfree : s.f_bavail;
  return {s.f_frsize == 0 ? s.f_bsize : s.f_frsize, free_blocks};
}

void DirectoryVolume::note_no_room(VolumeDirectory& directory, const std::string& name) {
  HostDirectory& d = host(directory);
  const std::string host = host_name(d, name).value_or(name);
  host_error(d.fd.get(), ENOSPC, true, 0, 0, host);
}

}  // namespace emulator::drives
