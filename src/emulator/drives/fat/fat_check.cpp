// Checking a FAT volume's whole structure: directories, cluster chains and the use of every
// cluster.
#include "emulator/drives/fat/fat_check.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "emulator/drives/fat/fat_bytes.h"
#include "emulator/drives/fat/fat_cache.h"
#include "emulator/drives/fat/fat_names.h"
#include "emulator/drives/fat/fat_table.h"

namespace emulator::fat {
namespace {

enum class Link { next, end, free, bad, nowhere };

// Only the bad mark and the end marks are special. The values just below the bad mark (0xFF0 to
// 0xFF6 on FAT12) are clusters like any other on a volume that has that many: a FAT12 volume of
// 4084 clusters numbers them up to 0xFF5, and DOS reads and allocates them all.
struct LinkLimits {
  std::uint32_t mask;
  std::uint32_t bad;
  std::uint32_t end;  // from here up: the end of the chain
};

LinkLimits limits(FatType type) {
  switch (type) {
    case FatType::fat12:
      return {0xFFF, 0xFF7, 0xFF8};
    case FatType::fat16:
      return {0xFFFF, 0xFFF7, 0xFFF8};
    case FatType::fat32:
      break;
  }
  return {0x0FFFFFFF, 0x0FFFFFF7, 0x0FFFFFF8};
}

Link classify(const Geometry& g, const LinkLimits& l, std::uint32_t value) {
  value &= l.mask;
  if (value == 0) return Link::free;
  if (value >= l.end) return Link::end;
  if (value == l.bad) return Link::bad;
  if (!g.valid_cluster(value)) return Link::nowhere;
  return Link::next;
}

struct FreeMemory {
  void operator()(void* p) const { std::free(p); }
};
using Owners = std::unique_ptr<std::uint32_t[], FreeMemory>;

// Zeroed by calloc, which takes fresh pages from the system for a large volume: they cost
// nothing until a chain marks a cluster in them.
Owners zeroed_owners(std::size_t clusters) {
  void* owners = std::calloc(clusters, sizeof(std::uint32_t));
  if (owners == nullptr) throw std::bad_alloc();
  return Owners(static_cast<std::uint32_t*>(owners));
}

struct Directory {
  std::string path;  // "" for the root
  int depth = 0;
  bool fixed_root = false;
  std::vector<std::uint32_t> clusters;
};

// `Source` reads as CheckSource does, with `fat_entry` and `read_sector` of its own: a template,
// so that the read of each cluster's entry costs no call through a std::function.
template <typename Source>
class Checker {
 public:
  Checker(const Source& source, const Geometry& g)
      : source_(source),
        g_(g),
        limits_(limits(g.type)),
        owner_(zeroed_owners(std::size_t{g_.cluster_count} + 2)),
        sector_(g_.bytes_per_sector) {}

  CheckReport run() {
    Directory root;
    if (g_.type == FatType::fat32) {
      if (!walk_chain(g_.root_cluster, "the root directory", &root.clusters)) return report_;
    } else {
      root.fixed_root = true;
    }
    pending_.push_back(std::move(root));
    while (!pending_.empty()) {
      Directory d = std::move(pending_.back());
      pending_.pop_back();
      read_directory(d);
    }
    count_lost_clusters();
    return report_;
  }

 private:
  void damage(const std::string& what) {
    if (report_.damage.size() < described_damage) report_.damage.push_back(what);
    ++report_.damage_found;
  }

  // Walks the chain from `first`, marking each cluster as this chain's. Every step marks a cluster
  // no chain has marked yet, so the walk ends within the volume's cluster count whatever the FAT
  // holds. False, with the damage said, when the chain is not sound.
  bool walk_chain(std::uint32_t first, const std::string& what,
                  std::vector<std::uint32_t>* clusters, std::uint64_t* length = nullptr) {
    const std::uint32_t id = ++chains_;
    std::uint64_t count = 0;
    std::uint32_t cluster = first;
    for (;;) {
      if (!g_.valid_cluster(cluster)) {
        damage(what + ": its cluster chain leads out of the volume (cluster " +
               std::to_string(cluster) + ")");
        return false;
      }
      if (owner_[cluster] == id) {
        damage(what + ": its cluster chain loops at cluster " + std::to_string(cluster));
        return false;
      }
      if (owner_[cluster] != 0) {
        damage(what + ": cluster " + std::to_string(cluster) +
               " belongs to another file or directory too");
        return false;
      }
      owner_[cluster] = id;
      ++count;
      if (clusters != nullptr) clusters->push_back(cluster);
      const std::uint32_t value = source_.fat_entry(cluster);
      const Link link = classify(g_, limits_, value);
      if (link != Link::free && link != Link::bad) ++owned_in_use_;
      switch (link) {
        case Link::end:
          if (length != nullptr) *length = count;
          return true;
        case Link::next:
          cluster = value & limits_.mask;
          continue;
        case Link::free:
          damage(what + ": its cluster chain reaches cluster " + std::to_string(cluster) +
                 ", which the FAT marks free");
          return false;
        case Link::bad:
          damage(what + ": its cluster chain reaches cluster " + std::to_string(cluster) +
                 ", which the FAT marks bad");
          return false;
        case Link::nowhere:
          damage(what + ": cluster " + std::to_string(cluster) + " links to " +
                 std::to_string(value) + ", which is no cluster");
          return false;
      }
    }
  }

  std::vector<std::uint32_t> sectors_of(const Directory& d) const {
    std::vector<std::uint32_t> sectors;
    if (d.fixed_root) {
      for (std::uint32_t i = 0; i < g_.root_sectors; ++i)
        sectors.push_back(g_.first_root_sector + i);
      return sectors;
    }
    for (std::uint32_t cluster : d.clusters) {
      for (std::uint32_t i = 0; i < g_.sectors_per_cluster; ++i)
        sectors.push_back(g_.cluster_sector(cluster) + i);
    }
    return sectors;
  }

  void read_directory(const Directory& d) {
    const std::string shown = d.path.empty() ? "the root directory" : d.path;
    for (std::uint32_t sector : sectors_of(d)) {
      if (!source_.read_sector(sector, sector_.data())) {
        damage(shown + ": sector " + std::to_string(sector) + " cannot be read");
        return;
      }
      for (std::size_t at = 0; at + 32 <= sector_.size(); at += 32) {
        const std::uint8_t* e = sector_.data() + at;
        // DOS stops at an end marker, but fsck.fat and Linux read on: what lies after one must be
        // sound too, or one of them sees damage.
        if (e[0] == 0x00) continue;
        if (!check_entry(d, e)) return;
      }
    }
  }

  // False when the directory cannot be read on: its entries would only repeat the damage.
  bool check_entry(const Directory& d, const std::uint8_t* e) {
    const std::uint8_t attributes = e[11];
    if (e[0] == erased_entry || (attributes & 0x3F) == 0x0F || (attributes & 0x08) != 0)
      return true;
    if (e[0] == '.') {
      // "." and ".." lead to directories walked already. A root has neither: fsck.fat takes them
      // for bad names, and the one holding a cluster for a link to it from the root.
      if (d.path.empty()) {
        damage("the root directory holds a \"" + entry_text(e) +
               "\" entry, which only a subdirectory has");
      }
      return true;
    }
    const std::string path = d.path + "\\" + entry_text(e);
    std::uint32_t first = get16(e + 26);
    if (g_.type == FatType::fat32) first |= std::uint32_t{get16(e + 20)} << 16;
    const std::uint32_t size = get32(e + 28);

    if ((attributes & 0x10) != 0) {
      ++report_.directories;
      if (d.depth + 1 > deepest_directory) {
        damage(path + ": directories nest deeper than " + std::to_string(deepest_directory) +
               " levels");
        return false;
      }
      if (first == 0) {
        damage(path + ": a directory without clusters");
        return true;
      }
      Directory sub{path, d.depth + 1, false, {}};
      if (walk_chain(first, path, &sub.clusters)) pending_.push_back(std::move(sub));
      return true;
    }

    ++report_.files;
    const std::uint64_t needed =
        (std::uint64_t{size} + g_.cluster_bytes() - 1) / g_.cluster_bytes();
    if (first == 0) {
      if (size != 0) damage(path + ": " + std::to_string(size) + " bytes long, but no clusters");
      return true;
    }
    std::uint64_t length = 0;
    if (walk_chain(first, path, nullptr, &length) && length != needed) {
      damage(path + ": " + std::to_string(size) + " bytes long, but its chain holds " +
             std::to_string(length) + " clusters");
    }
    return true;
  }

  // Every entry in use that no chain owns. Where the source already counted the entries in use,
  // as it read the FAT, the owned ones are taken from that count instead of passing over the
  // FAT again.
  void count_lost_clusters() {
    if (const std::optional<std::uint32_t> in_use = source_.entries_in_use()) {
      report_.lost_clusters = *in_use - owned_in_use_;
      return;
    }
    for (std::uint32_t cluster = 2; cluster < g_.cluster_count + 2; ++cluster) {
      if (owner_[cluster] != 0) continue;
      const Link link = classify(g_, limits_, source_.fat_entry(cluster));
      if (link != Link::free && link != Link::bad) ++report_.lost_clusters;
    }
  }

  const Source& source_;
  const Geometry& g_;
  const LinkLimits limits_;
  Owners owner_;  // by cluster: the chain that holds it, 0 for none
  std::uint32_t chains_ = 0;
  std::uint32_t owned_in_use_ = 0;  // clusters owned by a chain whose entries are in use
  std::vector<Directory> pending_;
  std::vector<std::uint8_t> sector_;
  CheckReport report_;
};

// The mounted volume as a source: its FAT entries read in place, without a call through a
// std::function for each.
struct MountedSource {
  FatVolume& v;
  std::uint32_t fat_entry(std::uint32_t cluster) const { return fat::fat_entry(v, cluster); }
  // As the read of the whole FAT counted them, while no entry has changed since.
  std::optional<std::uint32_t> entries_in_use() const {
    if (!v.fat_piece_read.empty() || v.entry_changed_since_load) return std::nullopt;
    return v.in_use_at_load;
  }
  bool read_sector(std::uint32_t sector, std::uint8_t* bytes) const {
    const std::uint8_t* s = cached_sector(v, sector);
    if (s == nullptr) return false;
    std::memcpy(bytes, s, v.geometry.bytes_per_sector);
    return true;
  }
};

}  // namespace

CheckReport check_volume(const CheckSource& source) {
  return Checker<CheckSource>(source, source.geometry).run();
}

CheckReport check_mounted_volume(FatVolume& v) {
  need_fat(v);  // the check passes over all of it
  const MountedSource source{v};
  CheckReport report = Checker<MountedSource>(source, v.geometry).run();
  drop_clean_sectors(v);
  return report;
}

}  // namespace emulator::fat
