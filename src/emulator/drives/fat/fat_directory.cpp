// Directory entries of a FAT volume: search, insertion, growth, erasing, renaming, attributes.
#include "emulator/drives/fat/fat_directory.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "emulator/drives/fat/fat_bytes.h"
#include "emulator/drives/fat/fat_cache.h"
#include "emulator/drives/fat/fat_table.h"

namespace emulator::fat {
namespace {

constexpr std::uint8_t erased = erased_entry;
constexpr std::uint8_t end_marker = 0x00;

struct Slot {
  std::uint32_t sector = 0;
  std::uint32_t offset = 0;
};

std::uint32_t entries_per_sector(const FatVolume& v) {
  return v.geometry.bytes_per_sector / 32;
}

std::optional<Slot> slot_of(const std::vector<std::uint32_t>& sectors, const FatVolume& v,
                            std::uint32_t index) {
  std::uint32_t per = entries_per_sector(v);
  if (index / per >= sectors.size()) return std::nullopt;
  return Slot{sectors[index / per], (index % per) * 32};
}

std::uint8_t* entry_bytes(FatVolume& v, const Slot& s) {
  std::uint8_t* sector = cached_sector(v, s.sector);
  return sector == nullptr ? nullptr : sector + s.offset;
}

// Writes 32 bytes into the entry at `index` for the next commit.
bool write_entry(FatVolume& v, const std::vector<std::uint32_t>& sectors, std::uint32_t index,
                 const std::uint8_t* raw) {
  std::optional<Slot> s = slot_of(sectors, v, index);
  if (!s) return false;
  std::uint8_t* bytes = entry_bytes(v, *s);
  if (bytes == nullptr) return false;
  std::memcpy(bytes, raw, 32);
  mark_directory(v, s->sector);
  return true;
}

bool mark_erased(FatVolume& v, const std::vector<std::uint32_t>& sectors, std::uint32_t index) {
  std::optional<Slot> s = slot_of(sectors, v, index);
  std::uint8_t* bytes = s ? entry_bytes(v, *s) : nullptr;
  if (bytes == nullptr) return false;
  bytes[0] = erased;
  mark_directory(v, s->sector);
  return true;
}

std::uint8_t name_checksum(const std::uint8_t* name) {
  std::uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) {
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  }
  return sum;
}

// Marks as erased the long-name entries that belong to the short entry at `index`: the run just
// before it whose checksum is that of its name, numbered 1, 2, ... backwards. They are marked
// from the first in the directory on, so that a sector before the short entry's is written
// before it. Called with a name about to be written at `index`, it erases an orphan run left
// there (by a system that erased a short entry alone) that carries the new name's checksum:
// Linux and mtools would show the new file under that stale long name.
bool erase_long_name(FatVolume& v, const std::vector<std::uint32_t>& sectors, std::uint32_t index,
                     const std::uint8_t* short_name) {
  std::uint8_t sum = name_checksum(short_name);
  std::uint32_t run = 0;
  for (std::uint32_t k = 1; k <= index && k <= 20; ++k) {
    std::optional<Slot> s = slot_of(sectors, v, index - k);
    const std::uint8_t* e = s ? entry_bytes(v, *s) : nullptr;
    if (e == nullptr) return false;
    if (e[0] == erased || e[11] != entry_attribute::long_name || e[13] != sum ||
        (e[0] & 0x1F) != k) {
      break;
    }
    run = k;
    if ((e[0] & 0x40) != 0) break;  // the name's last part
  }
  for (std::uint32_t k = run; k >= 1; --k) {
    if (!mark_erased(v, sectors, index - k)) return false;
  }
  return true;
}

void put_cluster(std::uint8_t* raw, std::uint32_t cluster, const FatVolume& v) {
  put16(raw + 26, cluster);
  put16(raw + 20, v.geometry.type == FatType::fat32 ? cluster >> 16 : 0);
}

void stamp_written(std::uint8_t* raw) {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  dos_time_now(time, date);
  put16(raw + 22, time);
  put16(raw + 24, date);
  put16(raw + 18, date);
}

// A free entry in `directory`, growing it by one cluster when it has none. Returns its index.
std::optional<std::uint32_t> free_entry(FatVolume& v, std::uint32_t directory,
                                        std::vector<std::uint32_t>& sectors, Result& result) {
  std::uint32_t count = static_cast<std::uint32_t>(sectors.size()) * entries_per_sector(v);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t* e = entry_bytes(v, *slot_of(sectors, v, i));
    if (e == nullptr) {
      result = Result::io_error;
      return std::nullopt;
    }
    if (e[0] == erased) return i;
    if (e[0] == end_marker) {
      // What follows the end marker is no entry, whatever it holds: the next slot becomes the
      // end before this one is taken, so that none of it comes to light (written first, it is
      // already there should the run be killed before the new entry is).
      if (std::optional<Slot> next = slot_of(sectors, v, i + 1)) {
        std::uint8_t* after = entry_bytes(v, *next);
        if (after == nullptr) {
          result = Result::io_error;
          return std::nullopt;
        }
        if (after[0] != end_marker) {
          after[0] = end_marker;
          mark_directory(v, next->sector);
        }
      }
      return i;
    }
  }
  if (directory == 0) {
    result = Result::directory_full;  // the root of FAT12/16 has a fixed size
    return std::nullopt;
  }
  const Chain chain = walk_chain(v, directory);
  if (!chain.sound) {
    result = Result::damaged;  // what it runs into would become part of it
    return std::nullopt;
  }
  const std::uint32_t last = chain.last;
  std::uint32_t fresh = allocate_cluster(v);
  if (fresh == 0) {
    result = Result::disk_full;
    return std::nullopt;
  }
  std::uint32_t first = v.geometry.cluster_sector(fresh);
  for (std::uint32_t s = 0; s < v.geometry.sectors_per_cluster; ++s) {
    fresh_sector(v, first + s);
    sectors.push_back(first + s);
  }
  set_fat_entry(v, last, fresh);
  return count;
}

// The chain that entry `e` stands for: an open file of it may have grown or started it since the
// entry was last written.
std::uint32_t current_chain(const FatVolume& v, const Entry& e) {
  for (const auto& [id, f] : v.files) {
    if (!f->erased && f->directory == e.directory && f->index == e.index) return f->first_cluster;
  }
  return e.first_cluster();
}

template <typename Change>
void for_open_files_of(FatVolume& v, const Entry& e, Change change) {
  for (auto& [id, f] : v.files) {
    if (!f->erased && f->directory == e.directory && f->index == e.index) change(*f);
  }
}

}  // namespace

std::uint32_t Entry::first_cluster() const {
  return std::uint32_t{get16(raw.data() + 26)} | std::uint32_t{get16(raw.data() + 20)} << 16;
}

std::uint32_t Entry::size() const {
  return get32(raw.data() + 28);
}

void dos_time_now(std::uint16_t& time, std::uint16_t& date) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  int year = std::clamp(local.tm_year + 1900, 1980, 2107);
  time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  date = static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

std::vector<std::uint32_t> directory_sectors(FatVolume& v, std::uint32_t directory) {
  const Geometry& g = v.geometry;
  std::vector<std::uint32_t> out;
  if (directory == 0) {
    for (std::uint32_t s = 0; s < g.root_sectors; ++s)
      out.push_back(g.first_root_sector + s);
    return out;
  }
  // As far as the chain is sound: a loop is walked round once.
  std::uint32_t cluster = directory;
  for (std::uint32_t i = 0, n = walk_chain(v, directory).clusters; i < n; ++i) {
    std::uint32_t first = g.cluster_sector(cluster);
    for (std::uint32_t s = 0; s < g.sectors_per_cluster; ++s)
      out.push_back(first + s);
    cluster = next_cluster(v, cluster);
  }
  return out;
}

// Calls `visit` with each name entry of the directory until it returns true.
template <typename Visit>
std::optional<Entry> each_entry(FatVolume& v, std::uint32_t directory, Visit visit) {
  std::vector<std::uint32_t> sectors = directory_sectors(v, directory);
  std::uint32_t count = static_cast<std::uint32_t>(sectors.size()) * entries_per_sector(v);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = entry_bytes(v, *slot_of(sectors, v, i));
    if (e == nullptr || e[0] == end_marker) break;
    // Long-name entries carry the volume-label bit among theirs.
    if (e[0] == erased || (e[11] & entry_attribute::volume_label) != 0) continue;
    Entry out;
    out.directory = directory;
    out.index = i;
    std::memcpy(out.raw.data(), e, 32);
    if (visit(out)) return out;
  }
  return std::nullopt;
}

std::optional<Entry> find_entry(FatVolume& v, std::uint32_t directory, std::string_view dos_name) {
  std::optional<std::array<std::uint8_t, 11>> name = entry_name(dos_name);
  if (!name) return std::nullopt;
  return each_entry(v, directory, [&](const Entry& e) {
    return std::memcmp(e.raw.data(), name->data(), 11) == 0;
  });
}

std::vector<Entry> list_entries(FatVolume& v, std::uint32_t directory) {
  std::vector<Entry> out;
  each_entry(v, directory, [&](const Entry& e) {
    if (e.raw[0] != '.') out.push_back(e);
    return false;
  });
  return out;
}

std::uint32_t directory_of(const FatVolume& v, const Entry& e) {
  std::uint32_t cluster = e.first_cluster();
  if (cluster == 0 || cluster == v.geometry.root_cluster) return root_directory(v);
  return cluster;
}

Result create_entry(FatVolume& v, std::uint32_t directory, std::string_view dos_name,
                    std::uint8_t attributes, Entry& out) {
  if (v.read_only) return Result::io_error;
  std::optional<std::array<std::uint8_t, 11>> name = entry_name(dos_name);
  if (!name) return Result::io_error;
  std::vector<std::uint32_t> sectors = directory_sectors(v, directory);
  Result result = Result::ok;
  std::optional<std::uint32_t> index = free_entry(v, directory, sectors, result);
  if (!index) return result;
  out = Entry{};
  out.directory = directory;
  out.index = *index;
  std::memcpy(out.raw.data(), name->data(), 11);
  out.raw[11] = attributes;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  dos_time_now(time, date);
  put16(out.raw.data() + 14, time);
  put16(out.raw.data() + 16, date);
  stamp_written(out.raw.data());
  if (!erase_long_name(v, sectors, *index, out.raw.data()) ||
      !write_entry(v, sectors, *index, out.raw.data())) {
    return Result::io_error;
  }
  return Result::ok;
}

Result empty_file(FatVolume& v, Entry& e, std::uint8_t attributes) {
  if (v.read_only) return Result::io_error;
  std::uint32_t old_chain = current_chain(v, e);
  put_cluster(e.raw.data(), 0, v);
  put32(e.raw.data() + 28, 0);
  e.raw[11] = attributes;
  stamp_written(e.raw.data());
  std::vector<std::uint32_t> sectors = directory_sectors(v, e.directory);
  if (!write_entry(v, sectors, e.index, e.raw.data())) return Result::io_error;
  free_chain(v, old_chain);
  for_open_files_of(v, e, [](OpenFile& f) { f = OpenFile{f.directory, f.index}; });
  return Result::ok;
}

Result erase_entry(FatVolume& v, const Entry& e) {
  if (v.read_only) return Result::io_error;
  std::vector<std::uint32_t> sectors = directory_sectors(v, e.directory);
  if (!erase_long_name(v, sectors, e.index, e.raw.data()) || !mark_erased(v, sectors, e.index)) {
    return Result::io_error;
  }
  free_chain(v, current_chain(v, e));
  // Their clusters, freed now, are theirs no longer; what they write later is freed at close.
  for_open_files_of(v, e, [](OpenFile& f) {
    f = OpenFile{f.directory, f.index};
    f.erased = true;
  });
  return Result::ok;
}

Result rename_entry(FatVolume& v, const Entry& e, std::uint32_t target, std::string_view dos_name) {
  if (v.read_only) return Result::io_error;
  std::optional<std::array<std::uint8_t, 11>> name = entry_name(dos_name);
  if (!name) return Result::io_error;
  std::array<std::uint8_t, 32> raw = e.raw;
  std::memcpy(raw.data(), name->data(), 11);
  raw[12] = 0;  // the lower-case flags described the old name
  std::vector<std::uint32_t> sectors = directory_sectors(v, e.directory);
  if (!erase_long_name(v, sectors, e.index, e.raw.data())) return Result::io_error;
  if (target == e.directory) {
    if (!erase_long_name(v, sectors, e.index, raw.data()) ||
        !write_entry(v, sectors, e.index, raw.data())) {
      return Result::io_error;
    }
    return Result::ok;
  }
  std::vector<std::uint32_t> target_sectors = directory_sectors(v, target);
  Result result = Result::ok;
  std::optional<std::uint32_t> index = free_entry(v, target, target_sectors, result);
  if (!index) return result;
  // The new entry is written before the old one is erased: a run that ends in between leaves the
  // file under both names, never under none.
  if (!erase_long_name(v, target_sectors, *index, raw.data()) ||
      !write_entry(v, target_sectors, *index, raw.data()) || !mark_erased(v, sectors, e.index)) {
    return Result::io_error;
  }
  for_open_files_of(v, e, [&](OpenFile& f) {
    f.directory = target;
    f.index = *index;
  });
  return Result::ok;
}

Result set_attributes(FatVolume& v, const Entry& e, std::uint8_t attributes) {
  if (v.read_only) return Result::io_error;
  std::array<std::uint8_t, 32> raw = e.raw;
  raw[11] = attributes;
  std::vector<std::uint32_t> sectors = directory_sectors(v, e.directory);
  if (!write_entry(v, sectors, e.index, raw.data())) return Result::io_error;
  return Result::ok;
}

bool update_file_entry(FatVolume& v, const OpenFile& f) {
  std::vector<std::uint32_t> sectors = directory_sectors(v, f.directory);
  std::optional<Slot> s = slot_of(sectors, v, f.index);
  std::uint8_t* raw = s ? entry_bytes(v, *s) : nullptr;
  if (raw == nullptr) return false;
  put_cluster(raw, f.first_cluster, v);
  put32(raw + 28, f.size);
  raw[11] |= entry_attribute::archive;
  stamp_written(raw);
  mark_directory(v, s->sector);
  return true;
}

}  // namespace emulator::fat
