// The overlay of a dry run answers as the drive below it would: may it be written, is there room,
// is this the same file. The drive below stays as it was.
#include "emulator/drives/overlay_volume.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/drives/directory_volume.h"
#include "emulator/drives/image_volume.h"
#include "fat_images.h"
#include "host_io/host_io.h"

namespace emulator::drives {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<Volume> image_volume(const std::string& image) {
  return mount_image_volume(image, 0, false, false).volume;
}

Transfer write_text(VolumeFile& file, std::uint64_t position, const std::string& text) {
  return file.write(position, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

class Overlay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorvel-overlay-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base = pattern;
  }
  void TearDown() override { fs::remove_all(base); }

  // A FAT volume of 512-byte clusters holding CONFIG.SYS (two clusters) and FILL.BIN, which
  // leaves `free_clusters` free.
  std::string full_image(const std::string& name, int bits, std::uint32_t free_clusters) {
    const std::string image = (base / name).string();
    fat_images::make_volume(image, bits, bits == 32 ? 34 * 1024 : bits == 16 ? 8192 : 1440, 1);
    fat_images::put_file({image}, "CONFIG.SYS", std::string(1000, 'c'));
    std::unique_ptr<Volume> volume = image_volume(image);
    const std::uint64_t free = volume->free_space().free_units;
    volume.reset();
    fat_images::put_file({image}, "FILL.BIN", std::string((free - free_clusters) * 512, 'f'));
    return image;
  }

  fs::path base;
};

// One change of a file system, made the same way on the image and on an overlay of its copy.
struct Step {
  enum { create, write, erase, set_size } what;
  std::string name;
  std::uint64_t position = 0;  // write: where; set_size: the size
  std::size_t count = 0;       // write: bytes
};

// Full FAT volumes of each type, changed step by step through the image itself and through an
// overlay of an identical copy: every write count, every answer and the free space after each
// step agree, and the copy below the overlay is not touched.
TEST_F(Overlay, RunsOutOfRoomWhereTheImageWould) {
  const std::vector<Step> steps = {
      {Step::create, "NEW.TXT"},
      {Step::write, "NEW.TXT", 0, 700},      // two clusters of the three
      {Step::write, "NEW.TXT", 700, 2000},   // the third, then full: 836 bytes
      {Step::write, "NEW.TXT", 1536, 10},    // nothing
      {Step::erase, "CONFIG.SYS"},           // its two clusters come back
      {Step::write, "NEW.TXT", 1536, 2000},  // they are taken: 1024 bytes
      {Step::set_size, "NEW.TXT", 600},      // cut to two clusters: three come back
      {Step::create, "FILL.BIN"},            // an existing file emptied gives its room back
      {Step::write, "FILL.BIN", 0, 100000},
  };
  for (int bits : {12, 16, 32}) {
    SCOPED_TRACE(bits);
    const std::string image = full_image("real.img", bits, 3);
    const std::string copy = (base / "copy.img").string();
    fs::copy_file(image, copy, fs::copy_options::overwrite_existing);
    const std::string before = contents(copy);
    {
      std::unique_ptr<Volume> real = image_volume(image);
      std::unique_ptr<Volume> dry = overlay_volume(image_volume(copy), ArchiveBit::set_by_writes);
      ASSERT_TRUE(real && dry);
      EXPECT_EQ(dry->free_space().free_units, 3u);
      Opened<VolumeDirectory> real_root = real->root();
      Opened<VolumeDirectory> dry_root = dry->root();
      std::unique_ptr<VolumeFile> real_file;
      std::unique_ptr<VolumeFile> dry_file;
      const std::string bytes(100000, 'n');
      for (const Step& step : steps) {
        SCOPED_TRACE(step.name + " " + std::to_string(step.position));
        switch (step.what) {
          case Step::create: {
            if (real_file) real_file->close();
            Opened<VolumeFile> r = real->create(*real_root.object, step.name, 0);
            Opened<VolumeFile> d = dry->create(*dry_root.object, step.name, 0);
            EXPECT_EQ(r.error, d.error);
            real_file = std::move(r.object);
            dry_file = std::move(d.object);
            break;
          }
          case Step::write: {
            const Transfer r = write_text(*real_file, step.position, bytes.substr(0, step.count));
            const Transfer d = write_text(*dry_file, step.position, bytes.substr(0, step.count));
            EXPECT_EQ(r.count, d.count);
            EXPECT_EQ(r.error, d.error);
            break;
          }
          case Step::erase:
            EXPECT_EQ(real->erase(*real_root.object, step.name),
                      dry->erase(*dry_root.object, step.name));
            break;
          case Step::set_size:
            EXPECT_EQ(real_file->set_size(step.position), dry_file->set_size(step.position));
            break;
        }
        EXPECT_EQ(real->free_space().free_units, dry->free_space().free_units);
      }
      real_file->close();
      dry_file->close();
    }
    EXPECT_EQ(contents(copy), before) << "the image below the overlay is as it was";
    EXPECT_EQ(fat_images::fsck_problems({image}), "");
  }
}

// Write protection is the drive's below: a damaged image refuses, with the reason it gives.
TEST_F(Overlay, MayWriteWhatTheImageBelowMayWrite) {
  const std::string image = (base / "c.img").string();
  fat_images::make_volume(image, 16, 8192, 1);
  fat_images::put_file({image}, "CONFIG.SYS", "FILES=30\r\n");
  std::string why = "stale";
  EXPECT_TRUE(overlay_volume(image_volume(image), ArchiveBit::set_by_writes)->may_write(why));
  EXPECT_EQ(why, "");

  // Two files that share their clusters: OTHER.TXT starts where CONFIG.SYS does.
  fat_images::put_file({image}, "OTHER.TXT", std::string(1200, 'o'));
  {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char sector[512];
    f.read(reinterpret_cast<char*>(sector), sizeof sector);
    const unsigned reserved = sector[14] | sector[15] << 8;
    const unsigned fat_sectors = sector[22] | sector[23] << 8;
    f.seekg(static_cast<std::streamoff>((reserved + sector[16] * fat_sectors) * 512));
    char root[512];
    f.read(root, sizeof root);
    const std::string entries(root, sizeof root);
    const std::size_t config = entries.find("CONFIG  SYS");
    const std::size_t other = entries.find("OTHER   TXT");
    ASSERT_NE(config, std::string::npos);
    ASSERT_NE(other, std::string::npos);
    f.seekp(static_cast<std::streamoff>((reserved + sector[16] * fat_sectors) * 512 + other + 26));
    f.write(root + config + 26, 2);
  }
  std::string image_why;
  EXPECT_FALSE(image_volume(image)->may_write(image_why));
  EXPECT_NE(image_why, "");
  const std::string before = contents(image);
  std::unique_ptr<Volume> dry = overlay_volume(image_volume(image), ArchiveBit::set_by_writes);
  EXPECT_FALSE(dry->may_write(why));
  EXPECT_EQ(why, image_why);
  dry.reset();
  EXPECT_EQ(contents(image), before);
}

// A volume over a host directory that says it has `space` free and notes where it ran out.
class DirectoryWithRoom : public Volume {
 public:
  DirectoryWithRoom(std::unique_ptr<Volume> below, FreeSpace space)
      : below_(std::move(below)), space_(space) {}
  Opened<VolumeDirectory> root() override { return below_->root(); }
  Opened<VolumeDirectory> open_directory(VolumeDirectory& d, const std::string& name) override {
    return below_->open_directory(d, name);
  }
  std::optional<VolumeEntry> look_up(VolumeDirectory& d, const std::string& name) override {
    return below_->look_up(d, name);
  }
  std::vector<VolumeEntry> list(VolumeDirectory& d) override { return below_->list(d); }
  Opened<VolumeFile> open(VolumeDirectory& d, const std::string& name, Access access) override {
    return below_->open(d, name, access);
  }
  Opened<VolumeFile> create(VolumeDirectory& d, const std::string& name,
                            std::uint16_t attributes) override {
    return below_->create(d, name, attributes);
  }
  std::uint16_t erase(VolumeDirectory& d, const std::string& name) override {
    return below_->erase(d, name);
  }
  std::uint16_t rename(VolumeDirectory& from, const std::string& from_name, VolumeDirectory& to,
                       const std::string& to_name) override {
    return below_->rename(from, from_name, to, to_name);
  }
  std::uint16_t set_attributes(VolumeDirectory& d, const std::string& name,
                               std::uint16_t attributes) override {
    return below_->set_attributes(d, name, attributes);
  }
  bool may_write(std::string& why) override { return below_->may_write(why); }
  FreeSpace free_space() override { return space_; }
  void note_no_room(VolumeDirectory& d, const std::string& name) override {
    below_->note_no_room(d, name);
  }

 private:
  std::unique_ptr<Volume> below_;
  FreeSpace space_;
};

// A full host file system: the write stops at the end of the last block, and the host's error
// is noted for the file under the name it has by then, in its directory.
TEST_F(Overlay, AFullHostFileSystemIsNotedForTheFile) {
  fs::create_directories(base / "c" / "SUB");
  std::ofstream(base / "c" / "SUB" / "OLD.TXT") << std::string(5000, 'o');  // two blocks
  host_io::forget_errors();
  std::unique_ptr<Volume> dry =
      overlay_volume(std::make_unique<DirectoryWithRoom>(
                         DirectoryVolume::mount((base / "c").string()), FreeSpace{4096, 1}),
                     ArchiveBit::as_given);
  Opened<VolumeDirectory> root = dry->root();
  Opened<VolumeDirectory> sub = dry->open_directory(*root.object, "SUB");
  ASSERT_TRUE(sub.object);
  Opened<VolumeFile> file = dry->create(*sub.object, "TMP.TXT", 0);
  ASSERT_TRUE(file.object);
  EXPECT_EQ(dry->rename(*sub.object, "TMP.TXT", *root.object, "NEW.TXT"), 0);
  const Transfer first = write_text(*file.object, 0, std::string(3000, 'n'));
  EXPECT_EQ(first.count, 3000u);
  EXPECT_EQ(host_io::first_error_line(), "") << "room enough so far";
  const Transfer second = write_text(*file.object, 3000, std::string(3000, 'n'));
  EXPECT_EQ(second.count, 4096u - 3000u);
  EXPECT_EQ(second.error, 0) << "a full disk is a short count";
  EXPECT_EQ(host_io::first_error_line(), "quorvel: " + fs::canonical(base / "c").string() +
                                             "/NEW.TXT: " + std::string(std::strerror(ENOSPC)) +
                                             "\n");
  // Erasing the old file gives its two blocks back, and they can be written.
  EXPECT_EQ(dry->erase(*sub.object, "OLD.TXT"), 0);
  EXPECT_EQ(dry->free_space().free_units, 2u);
  EXPECT_EQ(write_text(*file.object, 4096, std::string(9000, 'n')).count, 8192u);
  file.object->close();
  host_io::forget_errors();
  EXPECT_FALSE(fs::exists(base / "c" / "NEW.TXT"));
  EXPECT_EQ(fs::file_size(base / "c" / "SUB" / "OLD.TXT"), 5000u);
}

// The host's own free space, in its blocks: what the host file system says, give or take what
// others on this machine write meanwhile.
TEST_F(Overlay, ADirectoryVolumeGivesTheHostsFreeBlocks) {
  std::unique_ptr<Volume> volume = DirectoryVolume::mount(base.string());
  const FreeSpace space = volume->free_space();
  const fs::space_info host = fs::space(base);
  const std::uint64_t slack = std::uint64_t{1} << 30;
  EXPECT_GT(space.unit_bytes, 0u);
  EXPECT_GE(space.free_units * space.unit_bytes + slack, host.available);
  EXPECT_LE(space.free_units * space.unit_bytes, host.free + slack);
}

// Two handles of one file stay one file through a rename; two files, or a file of the volume
// below, are not the same.
TEST_F(Overlay, SameFileFollowsTheFileNotTheName) {
  std::ofstream(base / "A.TXT") << "a";
  std::ofstream(base / "B.TXT") << "b";
  std::unique_ptr<Volume> below = DirectoryVolume::mount(base.string());
  Opened<VolumeDirectory> below_root = below->root();
  Opened<VolumeFile> below_a = below->open(*below_root.object, "A.TXT", Access::read);
  std::unique_ptr<Volume> dry =
      overlay_volume(DirectoryVolume::mount(base.string()), ArchiveBit::as_given);
  Opened<VolumeDirectory> root = dry->root();
  Opened<VolumeFile> a = dry->open(*root.object, "A.TXT", Access::read_write);
  ASSERT_EQ(dry->rename(*root.object, "A.TXT", *root.object, "C.TXT"), 0);
  Opened<VolumeFile> c = dry->open(*root.object, "C.TXT", Access::read);
  Opened<VolumeFile> b = dry->open(*root.object, "B.TXT", Access::read);
  ASSERT_TRUE(a.object && b.object && c.object && below_a.object);
  EXPECT_TRUE(a.object->same_file(*c.object));
  EXPECT_TRUE(c.object->same_file(*a.object));
  EXPECT_FALSE(a.object->same_file(*b.object));
  EXPECT_FALSE(a.object->same_file(*below_a.object));
  EXPECT_FALSE(below_a.object->same_file(*a.object));
  // Nothing is held back above the overlay: each write meets its room at once.
  EXPECT_EQ(a.object->reserve(0, 4096), 0u);
  for (Opened<VolumeFile>* f : {&a, &b, &c, &below_a})
    f->object->close();
  EXPECT_TRUE(fs::exists(base / "A.TXT"));
  EXPECT_FALSE(fs::exists(base / "C.TXT"));
}

}  // namespace
}  // namespace emulator::drives
