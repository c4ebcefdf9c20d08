// DOS's requests on a FAT image: the volume interface over the FAT module.
#include "emulator/drives/image_volume.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "emulator/dos_terms/dos_errors.h"
#include "emulator/drives/fat/fat_check.h"
#include "emulator/drives/fat/fat_directory.h"
#include "emulator/drives/fat/fat_file.h"
#include "emulator/drives/fat/fat_volume.h"
#include "emulator/drives/host_attributes.h"

namespace emulator::dos {
namespace {

namespace fa = fat::entry_attribute;

// The attribute bits DOS lets a program set on a file.
constexpr std::uint8_t settable = fa::read_only | fa::hidden | fa::system | fa::archive;

struct ImageDirectory : VolumeDirectory {
  explicit ImageDirectory(std::uint32_t c) : cluster(c) {}
  std::uint32_t cluster;
};

std::uint32_t cluster_of(VolumeDirectory& d) {
  return static_cast<ImageDirectory&>(d).cluster;
}

std::uint16_t error_of(fat::Result r) {
  return r == fat::Result::ok ? 0 : error::access_denied;
}

// The DOS name of an entry's 11 name bytes.
std::string dos_name_of(const fat::Entry& e) {
  auto part = [&](int from, int length) {
    std::string text(reinterpret_cast<const char*>(e.raw.data() + from), length);
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
    return text;
  };
  std::string name = part(0, 8);
  if (!name.empty() && static_cast<std::uint8_t>(name[0]) == 0x05) name[0] = '\xE5';
  std::string extension = part(8, 3);
  return extension.empty() ? name : name + "." + extension;
}

VolumeEntry volume_entry(const fat::Entry& e) {
  VolumeEntry out;
  out.name = dos_name_of(e);
  out.attributes = e.attributes() & (settable | fa::directory);
  out.size = e.is_directory() ? 0 : e.size();
  return out;
}

class ImageFile : public VolumeFile {
 public:
  ImageFile(fat::Volume& v, int id) : volume_(v), id_(id) {}
  ~ImageFile() override {
    if (id_ != 0) fat::close_file(volume_, id_);
  }

  Transfer read(std::uint64_t position, std::uint8_t* bytes, std::size_t count) override {
    if (position >= 0xFFFFFFFFu) return {};
    bool failed = false;
    std::size_t n =
        fat::read_file(volume_, id_, static_cast<std::uint32_t>(position), bytes, count, failed);
    return {n, failed ? error::access_denied : std::uint16_t{0}};
  }

  Transfer write(std::uint64_t position, const std::uint8_t* bytes, std::size_t count) override {
    if (position >= 0xFFFFFFFFu) return {};  // beyond what FAT can hold: the disk is full
    bool failed = false;
    std::size_t n =
        fat::write_file(volume_, id_, static_cast<std::uint32_t>(position), bytes, count, failed);
    // A short write without an image error is a full volume.
    bool image_error = volume_.io_failed || volume_.read_only;
    return {n, failed && image_error ? error::access_denied : std::uint16_t{0}};
  }

  std::uint16_t set_size(std::uint64_t size) override {
    if (size >= 0xFFFFFFFFu) return error::access_denied;
    return fat::set_file_end(volume_, id_, static_cast<std::uint32_t>(size)) ? 0
                                                                             : error::access_denied;
  }

  std::uint16_t close() override {
    bool ok = fat::close_file(volume_, id_);
    id_ = 0;
    return ok ? 0 : error::access_denied;
  }

  // One file of the volume: its entry, or its clusters, which no two files share. DOS's side
  // asks for this to keep the read-ahead of one handle when another writes a different file.
  bool same_file(const VolumeFile& other) const override {
    const auto* image = dynamic_cast<const ImageFile*>(&other);
    if (image == nullptr || &image->volume_ != &volume_) return false;
    const fat::OpenFile* a = fat::find_file(volume_, id_);
    const fat::OpenFile* b = fat::find_file(volume_, image->id_);
    if (a == nullptr || b == nullptr) return a == b;
    if (a->first_cluster != 0 && a->first_cluster == b->first_cluster) return true;
    return a->directory == b->directory && a->index == b->index;
  }

 private:
  fat::Volume& volume_;
  int id_;
};

// What the whole-volume check finds wrong, as the end of a sentence about the image; empty when
// nothing but lost clusters.
std::string damage_of(fat::Volume& v) {
  fat::CheckSource source{v.geometry, [&v](std::uint32_t c) { return fat::fat_entry(v, c); },
                          [&v](std::uint32_t sector, std::uint8_t* bytes) {
                            const std::uint8_t* s = fat::cached_sector(v, sector);
                            if (s == nullptr) return false;
                            std::memcpy(bytes, s, v.geometry.bytes_per_sector);
                            return true;
                          }};
  const fat::CheckReport report = fat::check_volume(source);
  fat::trim_cache(v);
  if (report.sound()) return {};
  std::string text = "is damaged, so nothing is written to it: " + report.damage.front();
  if (report.damage_found > 1) {
    text += " (and " + std::to_string(report.damage_found - 1) + " more)";
  }
  return text + "; fsck.fat finds what is wrong and can mend it";
}

class ImageVolume : public Volume {
 public:
  explicit ImageVolume(std::unique_ptr<fat::Volume> v) : fat_(std::move(v)) {}
  ~ImageVolume() override { fat::unmount(*fat_); }

  Opened<VolumeDirectory> root() override {
    return {std::make_unique<ImageDirectory>(fat::root_directory(*fat_)), 0};
  }

  Opened<VolumeDirectory> open_directory(VolumeDirectory& directory,
                                         const std::string& name) override {
    std::optional<fat::Entry> e = fat::find_entry(*fat_, cluster_of(directory), name);
    if (!e || !e->is_directory()) return {nullptr, error::path_not_found};
    return {std::make_unique<ImageDirectory>(fat::directory_of(*fat_, *e)), 0};
  }

  std::optional<VolumeEntry> look_up(VolumeDirectory& directory, const std::string& name) override {
    std::optional<fat::Entry> e = fat::find_entry(*fat_, cluster_of(directory), name);
    if (!e) return std::nullopt;
    return volume_entry(*e);
  }

  std::vector<VolumeEntry> list(VolumeDirectory& directory) override {
    std::vector<VolumeEntry> out;
    for (const fat::Entry& e : fat::list_entries(*fat_, cluster_of(directory))) {
      out.push_back(volume_entry(e));
    }
    return out;
  }

  Opened<VolumeFile> open(VolumeDirectory& directory, const std::string& name, Access) override {
    std::optional<fat::Entry> e = fat::find_entry(*fat_, cluster_of(directory), name);
    if (!e) return {nullptr, error::file_not_found};
    if (e->is_directory()) return {nullptr, error::access_denied};
    return {std::make_unique<ImageFile>(*fat_, fat::open_file(*fat_, *e)), 0};
  }

  Opened<VolumeFile> create(VolumeDirectory& directory, const std::string& name,
                            std::uint16_t attributes) override {
    // DOS marks every file it makes or changes for the next backup.
    std::uint8_t bits = static_cast<std::uint8_t>((attributes & settable) | fa::archive);
    std::uint32_t cluster = cluster_of(directory);
    std::optional<fat::Entry> e = fat::find_entry(*fat_, cluster, name);
    fat::Entry made;
    if (e) {
      if (e->is_directory()) return {nullptr, error::access_denied};
      if (fat::Result r = fat::empty_file(*fat_, *e, bits); r != fat::Result::ok) {
        return {nullptr, error_of(r)};
      }
      made = *e;
    } else if (fat::Result r = fat::create_entry(*fat_, cluster, name, bits, made);
               r != fat::Result::ok) {
      return {nullptr, error_of(r)};
    }
    return {std::make_unique<ImageFile>(*fat_, fat::open_file(*fat_, made)), 0};
  }

  std::uint16_t erase(VolumeDirectory& directory, const std::string& name) override {
    std::optional<fat::Entry> e = fat::find_entry(*fat_, cluster_of(directory), name);
    if (!e) return error::file_not_found;
    if (e->is_directory()) return error::access_denied;
    return error_of(fat::erase_entry(*fat_, *e));
  }

  std::uint16_t rename(VolumeDirectory& from, const std::string& from_name, VolumeDirectory& to,
                       const std::string& to_name) override {
    std::optional<fat::Entry> e = fat::find_entry(*fat_, cluster_of(from), from_name);
    if (!e) return error::file_not_found;
    if (fat::find_entry(*fat_, cluster_of(to), to_name)) return error::access_denied;
    // A directory moved elsewhere would need its ".." changed too; DOS does not move them.
    if (e->is_directory() && cluster_of(from) != cluster_of(to)) return error::access_denied;
    return error_of(fat::rename_entry(*fat_, *e, cluster_of(to), to_name));
  }

  bool may_write(std::string& why) override {
    if (!checked_) {
      checked_ = true;
      damage_ = damage_of(*fat_);
    }
    why = damage_;
    return damage_.empty();
  }

  std::uint16_t set_attributes(VolumeDirectory& directory, const std::string& name,
                               std::uint16_t attributes) override {
    std::optional<fat::Entry> e = fat::find_entry(*fat_, cluster_of(directory), name);
    if (!e) return error::file_not_found;
    std::uint8_t bits = static_cast<std::uint8_t>(attributes & settable);
    if (e->is_directory()) bits = (bits & ~fa::read_only) | fa::directory;
    return error_of(fat::set_attributes(*fat_, *e, bits));
  }

 private:
  std::unique_ptr<fat::Volume> fat_;
  bool checked_ = false;  // the whole volume, once, before the first write
  std::string damage_;
};

}  // namespace

ImageSource image_source(const std::string& text) {
  std::size_t n = text.size();
  bool suffix = n > 2 && text[n - 2] == ':' && text[n - 1] >= '1' && text[n - 1] <= '4';
  if (!suffix || ::access(text.c_str(), F_OK) == 0) return {text, 0};
  return {text.substr(0, n - 2), text[n - 1] - '0'};
}

ImageMount mount_image_volume(const std::string& source, bool read_only) {
  ImageSource where = image_source(source);
  fat::MountResult r = fat::mount_image(where.file, where.partition, read_only);
  ImageMount out;
  if (!r.volume) {
    out.problem = r.problem;
    return out;
  }
  out.read_only = r.volume->read_only;
  out.volume = std::make_unique<ImageVolume>(std::move(r.volume));
  return out;
}

}  // namespace emulator::dos
