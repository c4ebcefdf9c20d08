// The barriers of a commit, counted through the host's durability seam: no kill can see a flush
// that was left out, so each kind of request's commit is counted at the steps that need one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
      {"a new file whose clusters were written ahead: they are waited for before the directory",
       [](FatVolume& v) {
         Entry e;
         ASSERT_EQ(create_entry(v, root_directory(v), "NEW.TXT", 0, e), Result::ok);
         const int file = open_file(v, e);
         ASSERT_EQ(write_at(v, file, 0, std::string(3000, 'n')), 3000u);
         ASSERT_TRUE(write_taken_ahead(v));
         ASSERT_TRUE(close_file(v, file));
       },
       1},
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

// A file far larger than the limit of listed FAT changes: the clusters it takes are written ahead
// as it grows, so that the list stays near its limit, and the file ends as written. The clusters
// another file gave back just before wait for the commit, and are not taken before it.
TEST(CommitBarriers, ALargeFileKeepsTheListOfChangesShort) {
  const fs::path dir = fs::temp_directory_path() / ("quorvel-ahead-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string image = (dir / "floppy.img").string();
  fat_images::make_volume(image, 0, 1440);  // a sector a cluster
  fat_images::put_file(Place{image}, "OLD.TXT", std::string(3000, 'o'));
  std::string text;
  for (int i = 0; text.size() < 600000; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  {
    MountResult r = mount_image(image, 0, false);
    ASSERT_TRUE(r.volume) << r.problem;
    FatVolume& v = *r.volume;
    v.changes_limit = 100;
    const int old_file = open_file(v, entry_of(v, "OLD.TXT"));
    ASSERT_TRUE(set_file_end(v, old_file, 0));
    ASSERT_TRUE(close_file(v, old_file));
    Entry e;
    ASSERT_EQ(create_entry(v, root_directory(v), "BIG.TXT", 0, e), Result::ok);
    const int file = open_file(v, e);
    std::size_t longest = 0;
    for (std::size_t at = 0; at < text.size(); at += 4096) {
      const std::string piece = text.substr(at, 4096);
      ASSERT_EQ(write_at(v, file, static_cast<std::uint32_t>(at), piece), piece.size());
      longest = std::max(longest, v.fat_changed.numbers.size());
    }
    EXPECT_LE(longest, v.changes_limit + 4096 / 512);
    // Before the commit the image still has OLD.TXT whole: its clusters go back only after its
    // entry lets go of them. What BIG.TXT took is owned by no file yet.
    EXPECT_EQ(fat_images::file_text(Place{image}, "OLD.TXT"), std::string(3000, 'o'));
    EXPECT_EQ(fat_images::fsck_problems(Place{image}, fat_images::Allowed::kill_leftovers), "");
    ASSERT_TRUE(close_file(v, file));
    ASSERT_TRUE(commit(v));
    unmount(v);
  }
  EXPECT_EQ(fat_images::file_text(Place{image}, "BIG.TXT"), text);
  EXPECT_EQ(fat_images::file_text(Place{image}, "OLD.TXT"), "");
  EXPECT_EQ(fat_images::fsck_problems(Place{image}), "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace emulator::fat
