// Mounting a FAT volume: the image's lock, its boot sector, its FAT copies and FSINFO.
#include "emulator/drives/fat/fat_mount.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "emulator/drives/fat/fat_bytes.h"
#include "emulator/drives/fat/fat_cache.h"
#include "emulator/drives/fat/fat_image.h"
#include "emulator/drives/fat/fat_table.h"
#include "host_io/host_io.h"

namespace emulator::fat {
namespace {

constexpr std::uint32_t fsinfo_lead = 0x41615252;
constexpr std::uint32_t fsinfo_struct = 0x61417272;

bool read_all(int fd, std::uint8_t* p, std::size_t size, std::uint64_t offset) {
  return host_io::read_at(fd, p, size, offset).bytes == size;
}

std::uint64_t fat_copy_offset(const FatVolume& v, std::uint32_t copy) {
  return sector_offset(v, v.geometry.reserved_sectors + copy * v.geometry.fat_sectors);
}

// Root may open every file for writing; like any other user it writes only a file or device that
// has a write bit, so one that its owner made read-only (chmod a-w) stays as it is. A path that
// cannot be looked at is left to the open, which says why.
bool has_write_bit(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Another program's lock on any part of the image (QEMU locks single bytes), or another
// quorvel's: the image is in use. A write-protected drive only reads, but still not an image
// that another program has open.
bool take_lock(int fd, bool read_only) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK) return false;
  struct flock lock {};
  lock.l_type = read_only ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

MountResult refuse(std::string problem, bool in_use = false) {
  MountResult r;
  r.problem = std::move(problem);
  r.in_use = in_use;
  return r;
}

// How many of the `bytes` from `offset` the file holds as data rather than as a hole.
std::uint64_t data_bytes(int fd, std::uint64_t offset, std::uint64_t bytes) {
  const std::uint64_t end = offset + bytes;
  std::uint64_t present = 0;
  std::uint64_t at = offset;
  while (at < end) {
    const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0) return errno == ENXIO ? present : bytes;  // no more data, or no way to tell
    if (static_cast<std::uint64_t>(data) >= end) break;
    off_t hole = ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0) return bytes;
    const std::uint64_t stop = std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), end);
    present += stop - static_cast<std::uint64_t>(data);
    at = stop;
  }
  return present;
}

// A FAT larger than this must be data in the file, not a hole: a sparse file whose boot sector
// claims a vast volume would otherwise cost memory for metadata that the file does not hold. No
// volume made with common cluster sizes comes near it below a few terabytes.
constexpr std::uint64_t largest_sparse_fat = 64 << 20;

// Checks the active FAT copy's first sector; the copy is read a piece at a time as it is used
// (read_fat_pieces) and the other copies before the first write (fat_copies.h), so that starting
// costs the same on any size of volume.
std::string check_fat_start(FatVolume& v) {
  const Geometry& g = v.geometry;
  std::size_t bytes = std::size_t{g.used_fat_sectors()} * g.bytes_per_sector;
  if (bytes > largest_sparse_fat) {
    const std::uint64_t present = data_bytes(v.fd, fat_copy_offset(v, g.active_fat), bytes);
    if (present * 16 < bytes) {
      return "a boot sector that claims a FAT of " + std::to_string(bytes >> 20) +
             " MB, of which the file holds " + std::to_string(present >> 10) +
             " KB (the rest is a hole in a sparse file)";
    }
  }
  std::vector<std::uint8_t> first(g.bytes_per_sector);
  if (!read_all(v.fd, first.data(), first.size(), fat_copy_offset(v, g.active_fat))) {
    return "the FAT cannot be read";
  }
  if (first[0] != g.media) return "a damaged FAT (its first byte is not the media byte)";
  // The whole copy at once, all zeros until pieces are read into it: the host gives memory only
  // to the pages written (fat_table_memory.h), and the table never moves.
  v.fat = TableBytes(bytes);
  v.fat_piece_read.assign((bytes + fat_piece_bytes - 1) / fat_piece_bytes, false);
  v.fat_piece_zero.assign(v.fat_piece_read.size(), false);
  return "";
}

void read_fsinfo(FatVolume& v) {
  if (v.geometry.fsinfo_sector == 0) return;
  std::uint8_t* s = cached_sector(v, v.geometry.fsinfo_sector);
  v.fsinfo_valid = s != nullptr && get32(s) == fsinfo_lead && get32(s + 484) == fsinfo_struct;
}

// A word of a shell command as the shell reads it back.
std::string shell_word(const std::string& text) {
  if (!text.empty() &&
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./-+:,"
                             "@%=") == std::string::npos) {
    return text;
  }
  std::string word = "'";
  for (char c : text)
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The name qemu-img gives a virtual machine's disk format, for the way back.
std::string qemu_format(const std::string& format) {
  if (format == "dynamic VHD") return "vpc";
  std::string name = format;
  for (char& c : name)
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

// A virtual machine's own disk format: the command that makes the raw image quorvel reads, into
// a file that is not there yet (the way back leaves an image beside its raw copy, which another
// conversion must not overwrite), and the command that converts it back once done.
std::string convert_advice(const std::string& path, const std::string& format) {
  std::string stem = path;
  const std::size_t slash = stem.rfind('/');
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.resize(dot);
  std::string raw = stem + ".img";
  for (int n = 1; raw == path || ::access(raw.c_str(), F_OK) == 0 || errno != ENOENT; ++n) {
    if (n > 99) break;  // a directory full of copies: the last name is as good as any
    raw = stem + (n == 1 ? std::string("-raw") : "-raw-" + std::to_string(n)) + ".img";
  }
  return "is a " + format +
         " disk image, not a raw one; make a raw image of it with: " + "qemu-img convert -O raw " +
         shell_word(path) + " " + shell_word(raw) +
         ", and once done convert it back with: qemu-img convert -O " + qemu_format(format) + " " +
         shell_word(raw) + " " + shell_word(path);
}

}  // namespace

void read_fat_pieces(FatVolume& v, std::uint32_t first_byte, std::uint32_t last_byte) {
  const Geometry& g = v.geometry;
  for (std::size_t piece = first_byte / fat_piece_bytes;
       piece <= last_byte / fat_piece_bytes && piece < v.fat_piece_read.size(); ++piece) {
    if (v.fat_piece_read[piece]) continue;
    v.fat_piece_read[piece] = true;
    const std::size_t at = piece * fat_piece_bytes;
    const std::size_t whole = std::size_t{g.used_fat_sectors()} * g.bytes_per_sector;
    const std::size_t bytes = std::min<std::size_t>(fat_piece_bytes, whole - at);
    // The piece is zeros until now (no entry is used, nor set, before its piece is read), so the
    // holes of a sparse image are left as they are, and their pages are never written.
    const host_io::Transfer t = host_io::read_skipping_holes(
        v.fd, v.fat.data() + at, bytes, fat_copy_offset(v, g.active_fat) + at, true);
    v.fat_piece_zero[piece] = t.bytes == bytes && t.hole_bytes == bytes;
    if (t.bytes != bytes) {
      // Read as free, the piece leads nowhere, and the failed volume neither reads nor writes.
      std::fill(v.fat.begin() + static_cast<std::ptrdiff_t>(at),
                v.fat.begin() + static_cast<std::ptrdiff_t>(at + bytes), 0);
      if (!v.io_failed) host_io::note_error(v.file, t.error);
      v.io_failed = true;
      v.io_errno = t.error == 0 ? EIO : t.error;
    }
  }
}

void read_whole_fat(FatVolume& v) {
  if (v.fat_piece_read.empty()) return;
  const Geometry& g = v.geometry;
  read_fat_pieces(v, 0, g.used_fat_sectors() * g.bytes_per_sector - 1);
  v.fat_piece_read.clear();
  const EntryCounts counts = count_entries(v.geometry, v.fat.data(), v.fat_piece_zero);
  v.free_clusters = counts.free;
  v.in_use_at_load = g.cluster_count - counts.free - counts.bad;
}

MountResult mount_image(const std::string& path, int partition, bool read_only, bool device) {
  auto v = std::make_unique<FatVolume>();
  v->file = path;
  v->read_only = read_only;
  v->device = device;
  // On a block device O_EXCL is Linux's claim: refused while the device, or a partition of it,
  // is mounted or claimed by another program, and keeping them off it while quorvel runs.
  const int flags = O_CLOEXEC | (device ? O_EXCL : 0);
  const std::string in_use_by_a_mount =
      "is in use: it or a partition of it is mounted, or another program holds it; unmount it "
      "first (umount)";
  int fd = -1;
  if (!read_only && has_write_bit(path)) {
    fd = ::open(path.c_str(), O_RDWR | flags);
    if (fd < 0 && device && errno == EBUSY) return refuse(in_use_by_a_mount, true);
    if (fd < 0 && errno != EACCES && errno != EROFS && errno != EPERM) {
      return refuse(std::string("cannot be opened (") + std::strerror(errno) + ")");
    }
  }
  if (fd < 0) {
    fd = ::open(path.c_str(), O_RDONLY | flags);
    v->read_only = true;
  }
  if (fd < 0 && device && errno == EBUSY) return refuse(in_use_by_a_mount, true);
  if (fd < 0) return refuse(std::string("cannot be opened (") + std::strerror(errno) + ")");
  v->fd = fd;
  auto fail = [&](std::string problem, bool in_use = false) {
    ::close(fd);
    return refuse(std::move(problem), in_use);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return fail(std::string("cannot be read (") + std::strerror(errno) + ")");
  if (!device && !S_ISREG(st.st_mode)) return fail("is not a regular file");
  if (device && !S_ISBLK(st.st_mode)) return fail("is not a block device");
  std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (device && ::ioctl(fd, BLKGETSIZE64, &size) != 0) {
    return fail(std::string("cannot tell its size (") + std::strerror(errno) + ")");
  }
  if (!take_lock(fd, v->read_only)) {
    return fail("is in use by another program (QEMU or another quorvel holds a lock on it)", true);
  }
  FoundVolume found = find_volume(fd, size, partition);
  if (!found.disk_format.empty()) return fail(convert_advice(path, found.disk_format));
  const std::string unusable = "holds no FAT volume that can be used: ";
  if (!found.found) return fail(unusable + found.problem);
  v->offset = found.offset;
  std::string problem = read_boot_sector(found.boot_sector.data(), found.size, v->geometry);
  if (!problem.empty()) return fail(unusable + "a damaged boot sector: " + problem);
  problem = check_fat_start(*v);
  if (!problem.empty()) return fail(unusable + problem);
  read_fsinfo(*v);
  return MountResult{std::move(v), "", false};
}

void unmount(FatVolume& v) {
  if (v.fd < 0) return;
  v.files.clear();
  ::close(v.fd);
  v.fd = -1;
}

}  // namespace emulator::fat
