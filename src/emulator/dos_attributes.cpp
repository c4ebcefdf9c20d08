/*
 * DOS attributes are kept on the host in two places: read-only is the absence of write permission
 * in the file's mode, and the other kept bits are hex text in an extended attribute. Reading
 * merges the two. Setting changes the mode first and the extended attribute second, so an error
 * from the second step leaves the new mode in place. For directories the mode is neither consulted
 * nor changed.
 */
#include "emulator/dos_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "emulator/dos_names.h"

namespace emulator::dos {
namespace {

constexpr const char* xattr_name = "user.DOSATTRIB";
constexpr mode_t write_bits = S_IWUSR | S_IWGRP | S_IWOTH;

// Text without a "0x" prefix and a hex digit counts as no bits, as does a failed read, including a
// value longer than the 63 bytes offered.
std::uint16_t stored_bits(const std::string& path) {
  char text[64] = {};
  ssize_t size = ::getxattr(path.c_str(), xattr_name, text, sizeof text - 1);
  if (size < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return 0;
  text[size] = 0;
  char* end = nullptr;
  unsigned long value = std::strtoul(text + 2, &end, 16);
  if (end == text + 2) return 0;
  return static_cast<std::uint16_t>(value) & attribute::kept_in_xattr;
}

// Filesystems without extended attributes simply keep no such bits.
bool xattr_unsupported(int e) {
  return e == ENOTSUP || e == EOPNOTSUPP;
}

std::uint16_t store_bits(const std::string& path, std::uint16_t bits) {
  // No bits means no extended attribute; ENODATA says it was already gone, which is success.
  if (bits == 0) {
    if (::removexattr(path.c_str(), xattr_name) != 0 && errno != ENODATA &&
        !xattr_unsupported(errno)) {
      return error::access_denied;
    }
    return 0;
  }
  char text[8];
  int length = std::snprintf(text, sizeof text, "0x%02X", bits);
  if (::setxattr(path.c_str(), xattr_name, text, static_cast<std::size_t>(length), 0) != 0 &&
      !xattr_unsupported(errno)) {
    return error::access_denied;
  }
  return 0;
}

}  // namespace

bool host_read_only(const std::string& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return false;
  return (s.st_mode & write_bits) == 0;
}

std::uint16_t host_attributes(const std::string& path, bool directory) {
  std::uint16_t bits = stored_bits(path);
  if (directory) return attribute::directory | (bits & (attribute::hidden | attribute::system));
  if (host_read_only(path)) bits |= attribute::read_only;
  return bits;
}

std::uint16_t set_host_attributes(const std::string& path, bool directory,
                                  std::uint16_t attributes) {
  if (!directory) {
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0) return error::access_denied;
    mode_t mode = s.st_mode & 07777;
    if (attributes & attribute::read_only) {
      mode &= ~write_bits;
    } else if ((mode & write_bits) == 0) {
      // Only the owner regains writing: 0664 made read-only is 0444, and clearing that gives 0644.
      mode |= S_IWUSR;
    }
    if (mode != (s.st_mode & 07777) && ::chmod(path.c_str(), mode) != 0) {
      return error::access_denied;
    }
  }
  std::uint16_t kept = attributes & attribute::kept_in_xattr;
  if (directory) kept &= attribute::hidden | attribute::system;
  return store_bits(path, kept);
}

}  // namespace emulator::dos
