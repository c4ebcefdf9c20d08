// DOS's requests on a FAT image: the volume interface over the FAT module.
#include "emulator/drives/image_volume.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "emulator/dos_terms/dos_attributes.h"
#include "emulator/dos_terms/dos_errors.h"
#include "emulator/drives/fat/fat_cache.h"
#include "emulator/drives/fat/fat_check.h"
#include "emulator/drives/fat/fat_commit.h"
#include "emulator/drives/fat/fat_copies.h"
#include "emulator/drives/fat/fat_directory.h"
#include "emulator/drives/fat/fat_file.h"
#include "emulator/drives/fat/fat_mount.h"
#include "emulator/drives/fat/fat_table.h"
#include "emulator/drives/host_attributes.h"
#include "emulator/drives/loop_backing.h"

namespace emulator::drives {
namespace {

// A FAT entry keeps DOS's attribute byte as it is: the FAT module names the same bits for its own
// use, since it includes nothing of DOS's.
static_assert(fat::entry_attribute::read_only == attribute::read_only &&
              fat::entry_attribute::hidden == attribute::hidden &&
              fat::entry_attribute::system == attribute::system &&
              fat::entry_attribute::volume_label == attribute::volume_label &&
              fat::entry_attribute::directory == attribute::directory &&
              fat::entry_attribute::archive == attribute::archive);

struct ImageDirectory : VolumeDirectory {
  explicit ImageDirectory(std::uint32_t c) : cluster(c) {}
  std::uint32_t cluster;
};

std::uint32_t cluster_of(VolumeDirectory& d) {
  return static_cast<ImageDirectory&>(d).cluster;
}

// DOS's error after the image could not be read or written: a full host disk or a read-only
// host file system, or an I/O error for DOS's side to raise as a critical error.
std::uint16_t image_error(const fat::FatVolume& v, bool write) {
  if (!v.io_failed) return error::access_denied;
  return host_error(-1, v.io_errno, write, error::access_denied, error::access_denied);
}

std::uint16_t error_of(fat::Result r) {
  return r == fat::Result::ok ? 0 : error::access_denied;
}

// The one place that commits: at the end of every DOS request that changed the volume. A write
// request leaves its bytes in the cache, and the file's entry waits for its close or a new end.
// A request that failed commits what it changed before failing, as DOS would have written it.
std::uint16_t finished(fat::FatVolume& v, std::uint16_t error) {
  const bool committed = fat::commit(v);
  if (error != 0 && !v.io_failed) return error;
  return committed && !v.io_failed ? 0 : image_error(v, true);
}

VolumeEntry volume_entry(const fat::Entry& e) {
  VolumeEntry out;
  out.name = fat::entry_text(e.raw.data());
  out.attributes = e.attributes() & (attribute::changeable | attribute::directory);
  out.size = e.is_directory() ? 0 : e.size();
  return out;
}

class ImageFile : public VolumeFile {
 public:
  ImageFile(fat::FatVolume& v, int id) : volume_(v), id_(id) {}
  ~ImageFile() override {
    if (id_ != 0) close();
  }

  Transfer read(std::uint64_t position, std::uint8_t* bytes, std::size_t count) override {
    if (position >= 0xFFFFFFFFu) return {};
    bool failed = false;
    std::size_t n =
        fat::read_file(volume_, id_, static_cast<std::uint32_t>(position), bytes, count, failed);
    return {n, failed ? image_error(volume_, false) : std::uint16_t{0}};
  }

  Transfer write(std::uint64_t position, const std::uint8_t* bytes, std::size_t count) override {
    if (position >= 0xFFFFFFFFu) return {};  // beyond what FAT can hold: the disk is full
    bool failed = false;
    std::size_t n =
        fat::write_file(volume_, id_, static_cast<std::uint32_t>(position), bytes, count, failed);
    // A short write without an image error is a full volume.
    if (!failed || !(volume_.io_failed || volume_.read_only)) return {n, 0};
    return {n, image_error(volume_, true)};
  }

  std::uint16_t set_size(std::uint64_t size) override {
    if (size >= 0xFFFFFFFFu) return error::access_denied;
    const bool set = fat::set_file_end(volume_, id_, static_cast<std::uint32_t>(size));
    return finished(volume_, set ? 0 : error::access_denied);
  }

  // A file only read changes nothing at its close: what other files changed waits for their own
  // requests (or the end of the run), so that a file being written is committed once, whole.
  std::uint16_t close() override {
    const fat::OpenFile* f = fat::find_file(volume_, id_);
    const bool changes = f == nullptr || f->changed || f->erased;
    const bool ok = fat::close_file(volume_, id_);
    id_ = 0;
    if (!changes && ok) return 0;
    return finished(volume_, ok ? 0 : error::access_denied);
  }

  // The entry takes the file's size and clusters now rather than at its close.
  std::uint16_t commit() override {
    const fat::OpenFile* f = fat::find_file(volume_, id_);
    const bool ok = f == nullptr || !f->changed || fat::set_file_end(volume_, id_, f->size);
    return finished(volume_, ok ? 0 : error::access_denied);
  }

  // Clusters are taken ahead of the bytes, so that DOS's side may hold writes back; the file
  // gives back what it holds past its end when it is closed.
  std::uint64_t reserve(std::uint64_t position, std::size_t count) override {
    if (position + count >= 0xFFFFFFFFu) return 0;  // beyond what FAT can hold
    return fat::reserve_clusters(volume_, id_, static_cast<std::uint32_t>(position + count)) ? count
                                                                                             : 0;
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
  fat::FatVolume& volume_;
  int id_;
};

// What the whole-volume check finds wrong, as the end of a sentence about the image; empty when
// nothing but lost clusters.
std::string damage_of(fat::FatVolume& v) {
  const std::string& copies = fat::compare_fat_copies(v);
  if (!copies.empty()) return "is damaged, so nothing is written to it: " + copies;
  const fat::CheckReport report = fat::check_mounted_volume(v);
  if (report.sound()) return {};
  std::string text = "is damaged, so nothing is written to it: " + report.damage.front();
  if (report.damage_found > 1) {
    text += " (and " + std::to_string(report.damage_found - 1) + " more)";
  }
  return text + "; fsck.fat finds what is wrong and can mend it";
}

class ImageVolume : public Volume {
 public:
  explicit ImageVolume(std::unique_ptr<fat::FatVolume> v) : fat_(std::move(v)) {}
  ~ImageVolume() override {
    finished(*fat_, 0);
    fat::unmount(*fat_);
  }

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
    std::uint8_t bits =
        static_cast<std::uint8_t>((attributes & attribute::changeable) | attribute::archive);
    std::uint32_t cluster = cluster_of(directory);
    std::optional<fat::Entry> e = fat::find_entry(*fat_, cluster, name);
    fat::Entry made;
    if (e) {
      if (e->is_directory()) return {nullptr, error::access_denied};
      if (std::uint16_t error = finished(*fat_, error_of(fat::empty_file(*fat_, *e, bits)))) {
        return {nullptr, error};
      }
      made = *e;
    } else if (std::uint16_t error =
                   finished(*fat_, error_of(fat::create_entry(*fat_, cluster, name, bits, made)))) {
      return {nullptr, error};
    }
    return {std::make_unique<ImageFile>(*fat_, fat::open_file(*fat_, made)), 0};
  }

  std::uint16_t erase(VolumeDirectory& directory, const std::string& name) override {
    std::optional<fat::Entry> e = fat::find_entry(*fat_, cluster_of(directory), name);
    if (!e) return error::file_not_found;
    if (e->is_directory()) return error::access_denied;
    return finished(*fat_, error_of(fat::erase_entry(*fat_, *e)));
  }

  std::uint16_t rename(VolumeDirectory& from, const std::string& from_name, VolumeDirectory& to,
                       const std::string& to_name) override {
    std::optional<fat::Entry> e = fat::find_entry(*fat_, cluster_of(from), from_name);
    if (!e) return error::file_not_found;
    if (fat::find_entry(*fat_, cluster_of(to), to_name)) return error::access_denied;
    // A directory moved elsewhere would need its ".." changed too; DOS does not move them.
    if (e->is_directory() && cluster_of(from) != cluster_of(to)) return error::access_denied;
    return finished(*fat_, error_of(fat::rename_entry(*fat_, *e, cluster_of(to), to_name)));
  }

  bool may_write(std::string& why) override {
    if (!checked_) {
      checked_ = true;
      damage_ = damage_of(*fat_);
    }
    // Asked before every write: the answer costs no copy, and clearing allocates nothing.
    if (damage_.empty()) {
      why.clear();
      return true;
    }
    why = damage_;
    return false;
  }

  FreeSpace free_space() override {
    return {fat_->geometry.cluster_bytes(), fat::free_cluster_count(*fat_)};
  }

  // A full FAT volume is a full DOS disk: the short write says it, and the host said nothing.
  void note_no_room(VolumeDirectory& /*directory*/, const std::string& /*name*/) override {}

  std::uint16_t set_attributes(VolumeDirectory& directory, const std::string& name,
                               std::uint16_t attributes) override {
    std::optional<fat::Entry> e = fat::find_entry(*fat_, cluster_of(directory), name);
    if (!e) return error::file_not_found;
    std::uint8_t bits = static_cast<std::uint8_t>(attributes & attribute::changeable);
    if (e->is_directory()) {
      bits = static_cast<std::uint8_t>((bits & ~attribute::read_only) | attribute::directory);
    }
    return finished(*fat_, error_of(fat::set_attributes(*fat_, *e, bits)));
  }

 private:
  std::unique_ptr<fat::FatVolume> fat_;
  bool checked_ = false;  // the whole volume, once, before the first write
  std::string damage_;
};

}  // namespace

ImageMount mount_image_volume(const std::string& file, int partition, bool read_only, bool device) {
  ImageMount out;
  if (!device) {
    // Refused even to read: what a mount from the loop device has changed may not be in the file.
    const std::string loop = loop_device_backed_by(file);
    if (!loop.empty()) {
      out.problem = "is in use: the loop device " + loop +
                    " is attached to it (perhaps with a file system mounted from it); unmount "
                    "that and detach it first (losetup -d " +
                    loop + ")";
      return out;
    }
  }
  fat::MountResult r = fat::mount_image(file, partition, read_only, device);
  if (!r.volume) {
    out.problem = r.problem;
    return out;
  }
  out.read_only = r.volume->read_only;
  out.only_read = fat::root_size_disagreement(r.volume->geometry);
  out.volume = std::make_unique<ImageVolume>(std::move(r.volume));
  return out;
}

}  // namespace emulator::drives
