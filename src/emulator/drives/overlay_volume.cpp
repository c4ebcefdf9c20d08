// The in-memory overlay of a volume: files that the program opens, creates, renames, erases or
// marks are held in memory under their paths; everything else is read from below.
#include "emulator/drives/overlay_volume.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "emulator/dos_terms/dos_attributes.h"
#include "emulator/dos_terms/dos_errors.h"

namespace emulator::drives {

namespace {

constexpr std::uint16_t settable =
    attribute::read_only | attribute::hidden | attribute::system | attribute::archive;
// The largest file DOS can have.
constexpr std::uint64_t max_file_size = 0xFFFFFFFFu;
constexpr std::size_t read_piece = 64 * 1024;

using Path = std::vector<std::string>;

std::string dos_path(const Path& directory, const std::string& name) {
  std::string path;
  for (const std::string& part : directory)
    path += part + "\\";
  return path + name;
}

// A file that the overlay holds. Open files share it, so they follow it through renames.
struct HeldFile {
  FileVersion version;
  std::string directory;  // where it is now: the path of its directory (as Key has it) and name
  std::string name;
};

class OverlayDirectory : public VolumeDirectory {
 public:
  OverlayDirectory(std::unique_ptr<VolumeDirectory> below, Path path)
      : below(std::move(below)), path(std::move(path)) {}
  std::unique_ptr<VolumeDirectory> below;
  Path path;  // components from the root
};

OverlayDirectory& as_overlay(VolumeDirectory& directory) {
  return static_cast<OverlayDirectory&>(directory);
}

class OverlayVolume;

// An open file of the overlay. DOS closes every handle before it lets a drive's volume go, so
// the volume outlives its files.
class OverlayFile : public VolumeFile {
 public:
  OverlayFile(std::shared_ptr<HeldFile> held, OverlayVolume& volume)
      : held_(std::move(held)), volume_(volume) {}

  Transfer read(std::uint64_t position, std::uint8_t* bytes, std::size_t count) override {
    const std::vector<std::uint8_t>& data = held_->version.bytes;
    if (position >= data.size()) return {};
    const std::size_t n = std::min<std::uint64_t>(count, data.size() - position);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(position), n, bytes);
    return {n, 0};
  }

  Transfer write(std::uint64_t position, const std::uint8_t* bytes, std::size_t count) override;
  std::uint16_t set_size(std::uint64_t size) override;

  std::uint16_t close() override { return 0; }
  std::uint16_t commit() override { return 0; }  // what is held in memory has no medium
  // Nothing is held back above the overlay: each write finds its room here, when it is made.
  std::uint64_t reserve(std::uint64_t /*position*/, std::size_t /*count*/) override { return 0; }

  bool same_file(const VolumeFile& other) const override {
    const auto* overlay = dynamic_cast<const OverlayFile*>(&other);
    return overlay != nullptr && overlay->held_ == held_;
  }

 private:
  void written();

  std::shared_ptr<HeldFile> held_;
  OverlayVolume& volume_;
};

// Every byte of a file below, read piece by piece: its size as listed is not trusted to size
// anything.
std::optional<std::vector<std::uint8_t>> read_whole(VolumeFile& file) {
  std::vector<std::uint8_t> bytes;
  for (;;) {
    const std::size_t had = bytes.size();
    if (had > max_file_size) return std::nullopt;
    bytes.resize(had + read_piece);
    const Transfer t = file.read(had, bytes.data() + had, read_piece);
    bytes.resize(had + t.count);
    if (t.error != 0) return std::nullopt;
    if (t.count == 0) return bytes;
  }
}

class OverlayVolume : public Volume {
 public:
  OverlayVolume(std::unique_ptr<Volume> below, ArchiveBit archive_bit)
      : below_(std::move(below)), archive_bit_(archive_bit) {}

  ArchiveBit archive_bit() const { return archive_bit_; }

  Opened<VolumeDirectory> root() override {
    Opened<VolumeDirectory> r = below_->root();
    if (!r.object) return r;
    return {std::make_unique<OverlayDirectory>(std::move(r.object), Path{}), 0};
  }

  Opened<VolumeDirectory> open_directory(VolumeDirectory& directory,
                                         const std::string& name) override {
    OverlayDirectory& d = as_overlay(directory);
    // A name the overlay holds is a file, or nothing at all.
    if (nodes_.contains(key(d, name))) return {nullptr, error::path_not_found};
    Opened<VolumeDirectory> below = below_->open_directory(*d.below, name);
    if (!below.object) return below;
    Path path = d.path;
    path.push_back(name);
    return {std::make_unique<OverlayDirectory>(std::move(below.object), std::move(path)), 0};
  }

  std::optional<VolumeEntry> look_up(VolumeDirectory& directory, const std::string& name) override {
    OverlayDirectory& d = as_overlay(directory);
    if (auto node = nodes_.find(key(d, name)); node != nodes_.end()) {
      if (!node->second) return std::nullopt;
      return entry_of(name, *node->second);
    }
    return below_->look_up(*d.below, name);
  }

  std::vector<VolumeEntry> list(VolumeDirectory& directory) override {
    OverlayDirectory& d = as_overlay(directory);
    std::map<std::string, VolumeEntry> entries;
    for (VolumeEntry& e : below_->list(*d.below))
      entries[e.name] = std::move(e);
    const std::string here = dos_path(d.path, "");
    for (auto it = nodes_.lower_bound({here, ""}); it != nodes_.end() && it->first.first == here;
         ++it) {
      if (it->second) {
        entries[it->first.second] = entry_of(it->first.second, *it->second);
      } else {
        entries.erase(it->first.second);
      }
    }
    std::vector<VolumeEntry> result;
    for (auto& [name, e] : entries)
      result.push_back(std::move(e));
    return result;
  }

  Opened<VolumeFile> open(VolumeDirectory& directory, const std::string& name,
                          Access /*access*/) override {
    std::uint16_t error = 0;
    std::shared_ptr<HeldFile> held = hold(as_overlay(directory), name, error);
    if (!held) return {nullptr, error};
    return {std::make_unique<OverlayFile>(std::move(held), *this), 0};
  }

  Opened<VolumeFile> create(VolumeDirectory& directory, const std::string& name,
                            std::uint16_t attributes) override {
    OverlayDirectory& d = as_overlay(directory);
    std::optional<VolumeEntry> there = look_up(d, name);
    if (there && (there->attributes & attribute::directory) != 0) {
      return {nullptr, error::access_denied};
    }
    // The file that was there gives its room back, emptied or replaced.
    if (there) give_back(*there);
    auto held = std::make_shared<HeldFile>();
    held->version.attributes = attributes & settable;
    if (archive_bit_ == ArchiveBit::set_by_writes) held->version.attributes |= attribute::archive;
    place(held, key(d, name));
    return {std::make_unique<OverlayFile>(std::move(held), *this), 0};
  }

  std::uint16_t erase(VolumeDirectory& directory, const std::string& name) override {
    OverlayDirectory& d = as_overlay(directory);
    std::optional<VolumeEntry> there = look_up(d, name);
    if (!there) return error::file_not_found;
    if ((there->attributes & attribute::directory) != 0) return error::access_denied;
    give_back(*there);
    nodes_[key(d, name)] = nullptr;
    return 0;
  }

  std::uint16_t rename(VolumeDirectory& from, const std::string& from_name, VolumeDirectory& to,
                       const std::string& to_name) override {
    OverlayDirectory& source = as_overlay(from);
    OverlayDirectory& target = as_overlay(to);
    if (look_up(target, to_name)) return error::access_denied;
    std::uint16_t error = 0;
    // Directories are renamed only for real: the overlay holds files alone.
    std::shared_ptr<HeldFile> held = hold(source, from_name, error);
    if (!held) return error;
    nodes_[key(source, from_name)] = nullptr;
    place(std::move(held), key(target, to_name));
    return 0;
  }

  std::uint16_t set_attributes(VolumeDirectory& directory, const std::string& name,
                               std::uint16_t attributes) override {
    std::uint16_t error = 0;
    std::shared_ptr<HeldFile> held = hold(as_overlay(directory), name, error);
    if (!held) return error;
    held->version.attributes = attributes & settable;
    return 0;
  }

  // What the volume below would say. Its write protection, and the check of a damaged image
  // before the first write, are its own: the overlay adds nothing and takes nothing away.
  bool may_write(std::string& why) override { return below_->may_write(why); }

  // The volume below less the room the overlay's changes would have taken from it.
  FreeSpace free_space() override {
    FreeSpace space = below_->free_space();
    if (units_taken_ >= 0) {
      const auto taken = static_cast<std::uint64_t>(units_taken_);
      space.free_units = space.free_units > taken ? space.free_units - taken : 0;
    } else {
      const std::uint64_t given = 0 - static_cast<std::uint64_t>(units_taken_);
      const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
      space.free_units = given > most - space.free_units ? most : space.free_units + given;
    }
    return space;
  }

  void note_no_room(VolumeDirectory& directory, const std::string& name) override {
    below_->note_no_room(*as_overlay(directory).below, name);
  }

  // How many of `count` bytes written at `position` into `held` the volume below would have had
  // room for; counts the room they take.
  std::size_t take_room(HeldFile& held, std::uint64_t position, std::size_t count) {
    const FreeSpace space = free_space();
    const std::uint64_t size = held.version.bytes.size();
    std::size_t fits = count;
    if (!has_room(space, size, std::max(size, position + count))) {
      // Up to the end of the last unit the file can still take (none: not even the gap to
      // `position`). Fewer units than the write asked for, so the product stays small.
      const std::uint64_t unit = std::max<std::uint64_t>(space.unit_bytes, 1);
      const std::uint64_t end = (space.units_for(size) + space.free_units) * unit;
      fits = end > position
                 ? static_cast<std::size_t>(std::min<std::uint64_t>(count, end - position))
                 : 0;
      note_room_ran_out(held);
    }
    resized(held, fits == 0 ? size : std::max(size, position + fits), space);
    return fits;
  }

  // Whether the volume below would have had room for `held` grown to `size`; counts it.
  bool take_room_for_size(HeldFile& held, std::uint64_t size) {
    const FreeSpace space = free_space();
    if (!has_room(space, held.version.bytes.size(), size)) return false;
    resized(held, size, space);
    return true;
  }

  std::vector<FileChange> changes() {
    std::vector<FileChange> result;
    for (const auto& [where, held] : nodes_) {
      FileChange change;
      change.path = where.first + where.second;
      change.before = below_version(where.first, where.second);
      if (held) change.after = held->version;
      if (change.before != change.after) result.push_back(std::move(change));
    }
    return result;
  }

 private:
  // The directory's path and the name; the path ends with a backslash unless it is the root.
  using Key = std::pair<std::string, std::string>;

  static Key key(const OverlayDirectory& d, const std::string& name) {
    return {dos_path(d.path, ""), name};
  }

  // Whether a file of `size` bytes may grow to `new_size` with what `space` has free.
  static bool has_room(const FreeSpace& space, std::uint64_t size, std::uint64_t new_size) {
    const std::uint64_t has = space.units_for(size);
    const std::uint64_t wants = space.units_for(new_size);
    return wants <= has || wants - has <= space.free_units;
  }

  // `held` now lives under `where`.
  void place(std::shared_ptr<HeldFile> held, const Key& where) {
    held->directory = where.first;
    held->name = where.second;
    nodes_[where] = std::move(held);
  }

  void resized(const HeldFile& held, std::uint64_t size, const FreeSpace& space) {
    units_taken_ += static_cast<std::int64_t>(space.units_for(size)) -
                    static_cast<std::int64_t>(space.units_for(held.version.bytes.size()));
  }

  // A file erased, emptied or replaced: the volume below would have its room free again.
  void give_back(const VolumeEntry& gone) {
    units_taken_ -= static_cast<std::int64_t>(below_->free_space().units_for(gone.size));
  }

  void note_room_ran_out(const HeldFile& held) {
    if (std::unique_ptr<VolumeDirectory> d = below_directory(held.directory))
      below_->note_no_room(*d, held.name);
  }

  static VolumeEntry entry_of(const std::string& name, const HeldFile& held) {
    return {name, held.version.attributes, held.version.bytes.size()};
  }

  // The file under `name`, taken into the overlay from below the first time it is asked for.
  std::shared_ptr<HeldFile> hold(OverlayDirectory& d, const std::string& name,
                                 std::uint16_t& error) {
    const Key k = key(d, name);
    if (auto node = nodes_.find(k); node != nodes_.end()) {
      if (!node->second) error = error::file_not_found;
      return node->second;
    }
    std::optional<VolumeEntry> entry = below_->look_up(*d.below, name);
    if (!entry) {
      error = error::file_not_found;
      return nullptr;
    }
    if ((entry->attributes & attribute::directory) != 0) {
      error = error::access_denied;
      return nullptr;
    }
    Opened<VolumeFile> file = below_->open(*d.below, name, Access::read);
    if (!file.object) {
      error = file.error;
      return nullptr;
    }
    std::optional<std::vector<std::uint8_t>> bytes = read_whole(*file.object);
    file.object->close();
    if (!bytes) {
      error = error::access_denied;
      return nullptr;
    }
    auto held = std::make_shared<HeldFile>();
    held->version = {static_cast<std::uint16_t>(entry->attributes & settable), std::move(*bytes)};
    place(held, k);
    return held;
  }

  // The file as the volume below holds it; nothing when there is none (or it cannot be read).
  std::optional<FileVersion> below_version(const std::string& directory, const std::string& name) {
    std::unique_ptr<VolumeDirectory> here = below_directory(directory);
    if (!here) return std::nullopt;
    std::optional<VolumeEntry> entry = below_->look_up(*here, name);
    if (!entry || (entry->attributes & attribute::directory) != 0) return std::nullopt;
    Opened<VolumeFile> file = below_->open(*here, name, Access::read);
    if (!file.object) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> bytes = read_whole(*file.object);
    file.object->close();
    if (!bytes) return std::nullopt;
    return FileVersion{static_cast<std::uint16_t>(entry->attributes & settable), std::move(*bytes)};
  }

  // The directory of the volume below at `directory` (a path as Key has it); null when gone.
  std::unique_ptr<VolumeDirectory> below_directory(const std::string& directory) {
    Opened<VolumeDirectory> here = below_->root();
    std::size_t start = 0;
    for (std::size_t end; here.object && (end = directory.find('\\', start)) != std::string::npos;
         start = end + 1) {
      here = below_->open_directory(*here.object, directory.substr(start, end - start));
    }
    return std::move(here.object);
  }

  std::unique_ptr<Volume> below_;
  ArchiveBit archive_bit_;
  // Units of the volume below that the overlay's files take beyond those of the files they
  // replaced: negative when more was erased than written.
  std::int64_t units_taken_ = 0;
  // Null: the name has been removed, whatever the volume below holds.
  std::map<Key, std::shared_ptr<HeldFile>> nodes_;
};

Transfer OverlayFile::write(std::uint64_t position, const std::uint8_t* bytes, std::size_t count) {
  if (position > max_file_size) return {};
  std::size_t n = std::min<std::uint64_t>(count, max_file_size - position);
  // A short count with no error is a full disk, as the volume below would give it.
  n = volume_.take_room(*held_, position, n);
  if (n == 0) return {};
  std::vector<std::uint8_t>& data = held_->version.bytes;
  if (position + n > data.size()) data.resize(position + n);
  std::copy_n(bytes, n, data.begin() + static_cast<std::ptrdiff_t>(position));
  written();
  return {n, 0};
}

std::uint16_t OverlayFile::set_size(std::uint64_t size) {
  if (size > max_file_size) return error::access_denied;
  // A file grown past what the volume has room for is refused, as a FAT volume refuses it.
  if (!volume_.take_room_for_size(*held_, size)) return error::access_denied;
  held_->version.bytes.resize(size);
  written();
  return 0;
}

void OverlayFile::written() {
  if (volume_.archive_bit() == ArchiveBit::set_by_writes) {
    held_->version.attributes |= attribute::archive;
  }
}

}  // namespace

std::unique_ptr<Volume> overlay_volume(std::unique_ptr<Volume> below, ArchiveBit archive_bit) {
  if (!below) return below;
  return std::make_unique<OverlayVolume>(std::move(below), archive_bit);
}

std::vector<FileChange> overlay_changes(Volume& volume) {
  auto* overlay = dynamic_cast<OverlayVolume*>(&volume);
  return overlay ? overlay->changes() : std::vector<FileChange>{};
}

}  // namespace emulator::drives
