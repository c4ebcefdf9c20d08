// DOS attributes kept in a host file's permissions and its extended attribute.
#include "emulator/drives/host_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "emulator/dos_terms/dos_errors.h"
#include "emulator/drives/drive_words.h"

namespace emulator::drives {
namespace {

constexpr const char* xattr_name = "user.DOSATTRIB";
constexpr mode_t write_bits = S_IWUSR | S_IWGRP | S_IWOTH;
// Read-only is the write permission; the other attributes live in the extended attribute.
constexpr std::uint16_t kept_in_xattr = attribute::hidden | attribute::system | attribute::archive;

// Descriptors opened with O_PATH have no fgetxattr, fsetxattr or fchmod; for them the calls go
// through /proc/self/fd, which leads to exactly the open file, whatever happens to its name.
std::string fd_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

ssize_t get_xattr(int fd, char* text, std::size_t size) {
  ssize_t n = ::fgetxattr(fd, xattr_name, text, size);
  if (n < 0 && errno == EBADF) n = ::getxattr(fd_path(fd).c_str(), xattr_name, text, size);
  return n;
}

int set_xattr(int fd, const char* text, std::size_t size) {
  int result = ::fsetxattr(fd, xattr_name, text, size, 0);
  if (result != 0 && errno == EBADF) {
    result = ::setxattr(fd_path(fd).c_str(), xattr_name, text, size, 0);
  }
  return result;
}

int remove_xattr(int fd) {
  int result = ::fremovexattr(fd, xattr_name);
  if (result != 0 && errno == EBADF) result = ::removexattr(fd_path(fd).c_str(), xattr_name);
  return result;
}

std::uint16_t change_mode(int fd, mode_t mode) {
  int result = ::fchmod(fd, mode);
  if (result != 0 && errno == EBADF) result = ::chmod(fd_path(fd).c_str(), mode);
  return result == 0 ? 0 : error::access_denied;
}

std::uint16_t stored_bits(int fd) {
  char text[64] = {};
  ssize_t size = get_xattr(fd, text, sizeof text - 1);
  if (size < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return 0;
  text[size] = 0;
  char* end = nullptr;
  unsigned long value = std::strtoul(text + 2, &end, 16);
  if (end == text + 2) return 0;
  return static_cast<std::uint16_t>(value) & kept_in_xattr;
}

// Filesystems without extended attributes simply keep no such bits.
bool xattr_unsupported(int e) {
  return e == ENOTSUP || e == EOPNOTSUPP;
}

std::uint16_t store_bits(int fd, std::uint16_t bits) {
  if (bits == 0) {
    if (remove_xattr(fd) != 0 && errno != ENODATA && !xattr_unsupported(errno)) {
      return error::access_denied;
    }
    return 0;
  }
  char text[8];
  int length = std::snprintf(text, sizeof text, "0x%02X", bits);
  if (set_xattr(fd, text, static_cast<std::size_t>(length)) != 0 && !xattr_unsupported(errno)) {
    return error::access_denied;
  }
  return 0;
}

// DOS sees a host file as read-only when no one may write it.
bool host_read_only(const struct stat& status) {
  return (status.st_mode & write_bits) == 0;
}

}  // namespace

std::uint16_t host_attributes(int fd, const struct stat& status) {
  std::uint16_t bits = stored_bits(fd);
  if (S_ISDIR(status.st_mode)) {
    return attribute::directory | (bits & (attribute::hidden | attribute::system));
  }
  if (host_read_only(status)) bits |= attribute::read_only;
  return bits;
}

std::uint16_t set_host_attributes(int fd, const struct stat& status, std::uint16_t attributes) {
  bool directory = S_ISDIR(status.st_mode);
  std::uint16_t kept = attributes & kept_in_xattr;
  if (directory) kept &= attribute::hidden | attribute::system;
  if (directory) return store_bits(fd, kept);

  mode_t old_mode = status.st_mode & 07777;
  mode_t new_mode = old_mode;
  if (attributes & attribute::read_only) {
    new_mode &= ~write_bits;
  } else if ((new_mode & write_bits) == 0) {
    new_mode |= S_IWUSR;
  }
  // Without root's privileges the extended attribute can be written only while the file has
  // write permission: it is stored before the permission goes, and after it comes back.
  bool was_read_only = (old_mode & write_bits) == 0;
  bool bits_change = kept != stored_bits(fd);
  if (was_read_only && bits_change) {
    if (std::uint16_t e = change_mode(fd, old_mode | S_IWUSR)) return e;
    std::uint16_t e = store_bits(fd, kept);
    std::uint16_t back = change_mode(fd, new_mode);
    return e != 0 ? e : back;
  }
  if (bits_change) {
    if (std::uint16_t e = store_bits(fd, kept)) return e;
  }
  if (new_mode != old_mode) return change_mode(fd, new_mode);
  return 0;
}

}  // namespace emulator::drives
