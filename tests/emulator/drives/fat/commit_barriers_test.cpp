// The barriers of a commit, counted through the host's durability seam: no kill can see a flush
// that was left out, so each kind of request's commit is counted at the steps that need one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "emulator/drives/fat/fat_commit.h"
#include "emulator/drives/fat/fat_directory.h"
#include "emulator/drives/fat/fat_file.h"
#include "emulator/drives/fat/fat_mount.h"
#include "fat_images.h"
#include "host_io/host_steps.h"

namespace emulator::fat {
namespace {

namespace fs = std::filesystem;
using fat_images::Place;

std::size_t write_at(FatVolume& v, int file, std::uint32_t at, const std::string& bytes) {
  bool error = false;
  return write_file(v, file, at, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                    error);
}

Entry entry_of(FatVolume& v, const std::string& name) {
  std::optional<Entry> e = find_entry(v, root_directory(v), name);
  EXPECT_TRUE(e) << name;
  return e.value_or(Entry{});
}

// Each row changes the volume one way and commits once. The flushes come where the write order
// needs the host to have one step on its disk before the next: after the data (before any FAT
// entry leads to it), after the FAT entries taking clusters (before the directory names them),
// and after a directory that lets clusters go (before the FAT gives them back).
TEST(CommitBarriers, EachStepThatNeedsTheDiskFlushesOnce) {
  const fs::path dir =
      fs::temp_directory_path() / ("quorvel-barriers-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  struct Row {
    const char* what;
    void (*change)(FatVolume& v);
    std::size_t flushes;
  };
  const Row rows[] = {
      {"a new file with data: data, then the FAT taking clusters",
       [](FatVolume& v) {
         Entry e;
         ASSERT_EQ(create_entry(v, root_directory(v), "NEW.TXT", 0, e), Result::ok);
         const int file = open_file(v, e);
         ASSERT_EQ(write_at(v, file, 0, std::string(3000, 'n')), 3000u);
         ASSERT_TRUE(close_file(v, file));
       },
       2},
      {"bytes rewritten in place: the data alone",
       [](FatVolume& v) {
         const int file = open_file(v, entry_of(v, "OLD.TXT"));
         ASSERT_EQ(write_at(v, file, 10, "changed"), 7u);
         ASSERT_TRUE(close_file(v, file));
       },
       1},
      {"a file erased: the directory, before the FAT gives its clusters back",
       [](FatVolume& v) { ASSERT_EQ(erase_entry(v, entry_of(v, "OLD.TXT")), Result::ok); }, 1},
      {"a file renamed: the directory alone, nothing to wait for",
       [](FatVolume& v) {
         ASSERT_EQ(rename_entry(v, entry_of(v, "OLD.TXT"), root_directory(v), "OTHER.TXT"),
                   Result::ok);
       },
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string image = (dir / "floppy.img").string();
    fat_images::make_volume(image, 0, 1440);
    const Place place{image};
    fat_images::put_file(place, "OLD.TXT", std::string(3000, 'o'));
    {
      MountResult r = mount_image(image, 0, false);
      ASSERT_TRUE(r.volume) << r.problem;
      FatVolume& v = *r.volume;
      row.change(v);
      host_io::testing::HostSteps steps(dir.string());
      ASSERT_TRUE(commit(v));
      EXPECT_EQ(steps.count(host_io::Step::flush_data), row.flushes);
      unmount(v);
    }
    EXPECT_EQ(fat_images::fsck_problems(place), "");
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace emulator::fat
