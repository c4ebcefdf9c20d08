// Mounting a FAT volume, its FAT in memory, the sector cache and the commit of changes.
#include "emulator/drives/fat/fat_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "emulator/drives/fat/fat_bytes.h"
#include "emulator/drives/fat/fat_directory.h"
#include "emulator/drives/fat/fat_image.h"

namespace emulator::fat {
namespace {

// Opens, locks and checks an image, then serves its FAT volume from memory until it is closed. The
// geometry is filled in first, since the FAT, the cache and the sector offsets all depend on it.
// Callers get sectors from the cache and mark what they change, while FAT changes are made in
// v.fat and noted by sector in v.changed_fat. commit writes file data first, then hands the FAT,
// FSInfo and directory sectors to the committer as one group. A failure in the cache's reads or
// writes, or in the group, sets v.io_failed, after which commit refuses to run.
constexpr std::uint32_t fsinfo_lead = 0x41615252;
constexpr std::uint32_t fsinfo_struct = 0x61417272;

// Reads exactly `size` bytes or fails: a short read goes on from where it stopped, and end of file
// counts as a failure.
bool pread_all(int fd, std::uint8_t* p, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

std::uint64_t sector_offset(const Volume& v, std::uint32_t sector) {
  return v.offset + std::uint64_t{sector} * v.geometry.bytes_per_sector;
}

std::uint32_t fat_sector_of_copy(const Volume& v, std::uint32_t copy) {
  return v.geometry.reserved_sectors + copy * v.geometry.fat_sectors;
}

// Writes neighbouring cached sectors, starting at `first`, straight from the cache: one system
// call for up to IOV_MAX of them, and no copy of a long run of file data.
bool write_sector_run(Volume& v, std::uint32_t first, const std::vector<std::uint8_t*>& sectors) {
  const std::size_t bytes_per_sector = v.geometry.bytes_per_sector;
  std::vector<iovec> pieces(std::min<std::size_t>(sectors.size(), IOV_MAX));
  std::size_t at = 0;    // the first sector not yet written whole
  std::size_t into = 0;  // bytes of it already written
  while (at < sectors.size()) {
    const std::size_t count = std::min(sectors.size() - at, pieces.size());
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t skip = i == 0 ? into : 0;
      pieces[i] = {sectors[at + i] + skip, bytes_per_sector - skip};
    }
    const ssize_t n = ::pwritev(v.fd, pieces.data(), static_cast<int>(count),
                                static_cast<off_t>(sector_offset(v, first + at) + into));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      v.io_failed = true;
      return false;
    }
    // With 512-byte sectors, a first write of 1300 bytes gives `at` 2 and `into` 276: the next
    // call starts 276 bytes into the third sector.
    const std::size_t done = into + static_cast<std::size_t>(n);
    at += done / bytes_per_sector;
    into = done % bytes_per_sector;
  }
  return true;
}

// Another program's lock on any part of the image (QEMU locks single bytes), or another
// quorvel's: the image is in use. Open file description locks stay with the helper process too.
// A write-protected drive only reads, but still not an image that another program has open.
bool take_lock(int fd, bool read_only) {
  struct flock probe {};
  // Asked as a write lock on the whole file (start and length 0), so that even another program's
  // read lock conflicts and is reported.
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

// Reads the FAT copies, checks that they agree and count the free clusters.
std::string load_fat(Volume& v) {
  const Geometry& g = v.geometry;
  std::size_t bytes = std::size_t{g.fat_sectors} * g.bytes_per_sector;
  v.fat.assign(bytes, 0);
  if (!pread_all(v.fd, v.fat.data(), bytes,
                 sector_offset(v, fat_sector_of_copy(v, g.active_fat)))) {
    return "the FAT cannot be read";
  }
  if (v.fat[0] != g.media) return "a damaged FAT (its first byte is not the media byte)";
  if (g.mirrored) {
    std::vector<std::uint8_t> other(bytes);
    for (std::uint32_t copy = 1; copy < g.fat_count; ++copy) {
      if (!pread_all(v.fd, other.data(), bytes, sector_offset(v, fat_sector_of_copy(v, copy)))) {
        return "the FAT cannot be read";
      }
      if (other != v.fat) return "a damaged FAT (its copies differ; fsck.fat can mend it)";
    }
  }
  v.free_clusters = 0;
  for (std::uint32_t c = 2; c < g.cluster_count + 2; ++c) {
    if (fat_entry(v, c) == 0) ++v.free_clusters;
  }
  return "";
}

void read_fsinfo(Volume& v) {
  if (v.geometry.fsinfo_sector == 0) return;
  std::uint8_t* s = cached_sector(v, v.geometry.fsinfo_sector);
  v.fsinfo_valid = s != nullptr && get32(s) == fsinfo_lead && get32(s + 484) == fsinfo_struct;
}

void add_fsinfo(Volume& v, std::vector<SectorWrite>& group) {
  if (!v.fsinfo_valid) return;
  std::uint8_t* s = cached_sector(v, v.geometry.fsinfo_sector);
  if (s == nullptr) return;
  if (get32(s + 488) == v.free_clusters && get32(s + 492) == v.next_free) return;
  put32(s + 488, v.free_clusters);
  put32(s + 492, v.next_free);
  group.push_back({sector_offset(v, v.geometry.fsinfo_sector),
                   std::vector<std::uint8_t>(s, s + v.geometry.bytes_per_sector)});
}

}  // namespace

MountResult mount_image(const std::string& path, int partition, bool read_only) {
  auto v = std::make_unique<Volume>();
  v->path = path;
  v->read_only = read_only;
  int fd = read_only ? -1 : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    // Only a refusal of write access falls back to a read-only mount; other errors are reported.
    // errno counts only when the first open was really tried.
    if (!read_only && errno != EACCES && errno != EROFS && errno != EPERM) {
      return refuse(std::string("cannot be opened (") + std::strerror(errno) + ")");
    }
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    v->read_only = true;
  }
  if (fd < 0) return refuse(std::string("cannot be opened (") + std::strerror(errno) + ")");
  v->fd = fd;
  auto fail = [&](std::string problem, bool in_use = false) {
    ::close(fd);
    return refuse(std::move(problem), in_use);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("is not a regular file");
  // Locked before the volume is looked for, so that the checks below do not run while another lock
  // holder changes the image.
  if (!take_lock(fd, v->read_only)) {
    return fail("is in use by another program (QEMU or another quorvel holds a lock on it)", true);
  }
  FoundVolume found = find_volume(fd, static_cast<std::uint64_t>(st.st_size), partition);
  const std::string unusable = "holds no FAT volume that can be used: ";
  if (!found.found) return fail(unusable + found.problem);
  v->offset = found.offset;
  v->partition = found.partition;
  std::vector<std::uint8_t> boot(512);
  if (!pread_all(fd, boot.data(), boot.size(), found.offset))
    return fail(unusable + "a boot sector that cannot be read");
  if (found.early_floppy) {
    std::uint8_t media = 0;
    if (!pread_all(fd, &media, 1, 512)) return fail(unusable + "a FAT that cannot be read");
    early_floppy_boot_sector(media, found.size, boot.data());
  }
  std::string problem = read_boot_sector(boot.data(), found.size, v->geometry);
  if (!problem.empty()) return fail(unusable + "a damaged boot sector: " + problem);
  problem = load_fat(*v);
  if (!problem.empty()) return fail(unusable + problem);
  read_fsinfo(*v);
  // Started last, so that the refusals above have only the file descriptor to close.
  if (!v->read_only) start_committer(v->committer, fd);
  return MountResult{std::move(v), "", false};
}

// A second call does nothing, since fd is -1 by then. The commit comes before files.clear because
// it writes the entries of changed files, and the committer stops before the descriptor it was
// given is closed.
void unmount(Volume& v) {
  if (v.fd < 0) return;
  if (!v.read_only) commit(v);
  v.files.clear();
  if (!v.read_only) stop_committer(v.committer);
  ::close(v.fd);
  v.fd = -1;
}

std::uint32_t root_directory(const Volume& v) {
  return v.geometry.type == FatType::fat32 ? v.geometry.root_cluster : 0;
}

std::uint32_t fat_entry(const Volume& v, std::uint32_t cluster) {
  const std::uint8_t* f = v.fat.data();
  switch (v.geometry.type) {
    case FatType::fat12: {
      // Entries are 12 bits wide: cluster 4 starts at byte 6 and takes the low 12 bits of the
      // pair, cluster 5 starts at byte 7 and takes the high 12.
      std::uint32_t at = cluster + cluster / 2;
      std::uint32_t pair = get16(f + at);
      return cluster & 1 ? pair >> 4 : pair & 0x0FFF;
    }
    case FatType::fat16:
      return get16(f + 2 * cluster);
    case FatType::fat32:
      return get32(f + 4 * cluster) & 0x0FFFFFFF;
  }
  return 0;
}

// Changes only the table in memory and notes its sectors for the next commit; free_clusters is
// left to the caller, as in allocate_cluster and free_chain.
void set_fat_entry(Volume& v, std::uint32_t cluster, std::uint32_t value) {
  std::uint8_t* f = v.fat.data();
  std::uint32_t at = 0;
  std::uint32_t width = 2;
  switch (v.geometry.type) {
    case FatType::fat12: {
      at = cluster + cluster / 2;
      std::uint32_t pair = get16(f + at);
      pair = cluster & 1 ? (pair & 0x000F) | (value & 0x0FFF) << 4
                         : (pair & 0xF000) | (value & 0x0FFF);
      put16(f + at, pair);
      break;
    }
    case FatType::fat16:
      at = 2 * cluster;
      put16(f + at, value);
      break;
    case FatType::fat32:
      at = 4 * cluster;
      width = 4;
      // The top four bits are reserved and keep what they hold.
      put32(f + at, (get32(f + at) & 0xF0000000) | (value & 0x0FFFFFFF));
      break;
  }
  std::uint32_t bps = v.geometry.bytes_per_sector;
  // A FAT12 entry can cross a sector's end: cluster 341 lies in bytes 511 and 512, so with
  // 512-byte sectors both sector 0 and sector 1 are noted.
  v.changed_fat.insert(at / bps);
  v.changed_fat.insert((at + width - 1) / bps);
}

// Every value from the limit up ends a chain, not just the one end_of_chain gives. The bad-cluster
// mark lies just below the limit and is no end.
bool is_end_of_chain(const Volume& v, std::uint32_t value) {
  switch (v.geometry.type) {
    case FatType::fat12:
      return value >= 0xFF8;
    case FatType::fat16:
      return value >= 0xFFF8;
    case FatType::fat32:
      return value >= 0x0FFFFFF8;
  }
  return true;
}

std::uint32_t end_of_chain(const Volume& v) {
  switch (v.geometry.type) {
    case FatType::fat12:
      return 0xFFF;
    case FatType::fat16:
      return 0xFFFF;
    case FatType::fat32:
      return 0x0FFFFFFF;
  }
  return 0xFFF;
}

std::uint32_t next_cluster(const Volume& v, std::uint32_t cluster) {
  if (!v.geometry.valid_cluster(cluster)) return 0;
  std::uint32_t next = fat_entry(v, cluster);
  return v.geometry.valid_cluster(next) ? next : 0;
}

// Searches from next_free round the whole volume once. The cluster found is marked as an end of
// chain at once, so that the next call does not hand it out again; linking it to a chain is the
// caller's part.
std::uint32_t allocate_cluster(Volume& v) {
  const Geometry& g = v.geometry;
  if (v.free_clusters == 0) return 0;
  std::uint32_t start = g.valid_cluster(v.next_free) ? v.next_free : 2;
  for (std::uint32_t i = 0; i < g.cluster_count; ++i) {
    // With 100 clusters (2 to 101) and a start at 100, the search goes 100, 101, 2, 3.
    std::uint32_t c = 2 + (start - 2 + i) % g.cluster_count;
    if (fat_entry(v, c) == 0) {
      set_fat_entry(v, c, end_of_chain(v));
      --v.free_clusters;
      v.next_free = c + 1 < g.cluster_count + 2 ? c + 1 : 2;
      return c;
    }
  }
  return 0;
}

void free_chain(Volume& v, std::uint32_t cluster) {
  // A damaged chain that loops is freed only as far as its loop.
  for (std::uint32_t steps = 0;
       v.geometry.valid_cluster(cluster) && steps < v.geometry.cluster_count; ++steps) {
    // Read before the entry is cleared, or the rest of the chain would be lost. In a loop 5, 6, 5
    // the second visit to 5 finds 0 and stops, so no cluster is counted free twice.
    std::uint32_t next = fat_entry(v, cluster);
    if (next == 0) break;
    set_fat_entry(v, cluster, 0);
    ++v.free_clusters;
    cluster = next;
  }
}

constexpr std::uint32_t read_ahead_bytes = 64 * 1024;

// Gives the sector's bytes in the cache, reading them on a miss. The result is null on a failed
// read, a sector past the volume's end, or a miss after an earlier failure; sectors already cached
// are still served then.
std::uint8_t* cached_sector(Volume& v, std::uint32_t sector) {
  auto found = v.cache.find(sector);
  if (found != v.cache.end()) return found->second.bytes.data();
  if (v.io_failed || sector >= v.geometry.total_sectors) return nullptr;
  const Geometry& g = v.geometry;
  // A data sector brings the rest of its cluster along, and the clusters after it up to 64 KiB
  // (files are read in order and mostly lie in one run): one read of the image for many.
  std::uint32_t count = 1;
  if (sector >= g.first_data_sector) {
    count = g.sectors_per_cluster - (sector - g.first_data_sector) % g.sectors_per_cluster;
    const std::uint32_t run = std::max<std::uint32_t>(count, read_ahead_bytes / g.bytes_per_sector);
    count = std::min(run, g.total_sectors - sector);
  }
  std::vector<std::uint8_t> bytes(std::size_t{count} * g.bytes_per_sector);
  if (!pread_all(v.fd, bytes.data(), bytes.size(), sector_offset(v, sector))) {
    v.io_failed = true;
    return nullptr;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    // A copy already cached may hold changes not written yet, which the image's older bytes must
    // not replace.
    if (v.cache.count(sector + i) != 0) continue;
    auto first = bytes.begin() + std::ptrdiff_t{i} * g.bytes_per_sector;
    v.cache[sector + i].bytes.assign(first, first + g.bytes_per_sector);
  }
  return v.cache[sector].bytes.data();
}

// Skips the read, for sectors whose old contents are not wanted: zeros replace any cached copy,
// and the next flush writes them even if the caller fills in nothing.
std::uint8_t* fresh_sector(Volume& v, std::uint32_t sector) {
  CachedSector& s = v.cache[sector];
  s.bytes.assign(v.geometry.bytes_per_sector, 0);
  s.dirty_data = true;
  return s.bytes.data();
}

// The sector must be cached already, as operator[] would otherwise add one with no bytes for
// flush_data to write.
void mark_data(Volume& v, std::uint32_t sector) {
  v.cache[sector].dirty_data = true;
}

// Noted sectors go out in commit's group, and trim_cache keeps them until then. Each is listed
// once, so that the group holds it once.
void mark_directory(Volume& v, std::uint32_t sector) {
  if (std::find(v.changed_directory.begin(), v.changed_directory.end(), sector) ==
      v.changed_directory.end()) {
    v.changed_directory.push_back(sector);
  }
}

bool flush_data(Volume& v) {
  std::vector<std::uint32_t> dirty;
  for (auto& [sector, s] : v.cache) {
    if (s.dirty_data) dirty.push_back(sector);
  }
  std::sort(dirty.begin(), dirty.end());
  std::vector<std::uint8_t*> run;
  for (std::size_t i = 0; i < dirty.size();) {
    // Neighbouring sectors go out together.
    std::size_t j = i;
    run.clear();
    // Dirty sectors 10, 11, 12 and 20 make two runs: 10 to 12 together, then 20.
    while (j < dirty.size() && dirty[j] == dirty[i] + (j - i)) {
      run.push_back(v.cache[dirty[j]].bytes.data());
      ++j;
    }
    if (!write_sector_run(v, dirty[i], run)) return false;
    // Cleared only once the run is written, so a failure leaves this run and the later ones dirty.
    for (std::size_t k = i; k < j; ++k)
      v.cache[dirty[k]].dirty_data = false;
    i = j;
  }
  return true;
}

// Past the limit everything goes but the changed directory sectors, whose new contents commit
// still needs. Data is flushed first, and nothing is dropped if that fails. Pointers from
// cached_sector to dropped sectors are invalid afterwards.
void trim_cache(Volume& v) {
  if (v.cache.size() <= v.cache_limit) return;
  if (!flush_data(v)) return;
  for (auto it = v.cache.begin(); it != v.cache.end();) {
    bool keep = std::find(v.changed_directory.begin(), v.changed_directory.end(), it->first) !=
                v.changed_directory.end();
    it = keep ? std::next(it) : v.cache.erase(it);
  }
}

bool commit(Volume& v) {
  if (v.read_only || v.io_failed) return false;
  for (auto& [id, file] : v.files) {
    if (file.changed && !update_file_entry(v, file)) return false;
    file.changed = false;
  }
  // Data goes out before the FAT and directory sectors that lead to it, so that they do not name
  // clusters whose contents are still unwritten.
  if (!flush_data(v)) return false;
  const Geometry& g = v.geometry;
  std::vector<SectorWrite> group;
  std::uint32_t bps = g.bytes_per_sector;
  for (std::uint32_t copy = 0; copy < g.fat_count; ++copy) {
    // Without mirroring only the active copy is written; with it, each changed sector is queued
    // once for every copy.
    if (!g.mirrored && copy != g.active_fat) continue;
    for (std::uint32_t s : v.changed_fat) {
      auto first = v.fat.begin() + std::ptrdiff_t{s} * bps;
      group.push_back({sector_offset(v, fat_sector_of_copy(v, copy) + s),
                       std::vector<std::uint8_t>(first, first + bps)});
    }
  }
  add_fsinfo(v, group);
  for (std::uint32_t s : v.changed_directory) {
    const auto& bytes = v.cache[s].bytes;
    group.push_back({sector_offset(v, s), bytes});
  }
  // On failure the lists of changes are kept, but io_failed makes later commits return false.
  if (!commit_group(v.committer, group)) {
    v.io_failed = true;
    return false;
  }
  v.changed_fat.clear();
  v.changed_directory.clear();
  return true;
}

}  // namespace emulator::fat
