// Reading a file of a FAT volume whose clusters lie in several runs, mtools having written it:
// reads of any length and start give its bytes, also where some sectors hold changes the image
// has not got yet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "emulator/drives/fat/fat_commit.h"
#include "emulator/drives/fat/fat_directory.h"
#include "emulator/drives/fat/fat_file.h"
#include "emulator/drives/fat/fat_mount.h"
#include "emulator/drives/fat/fat_table.h"
#include "fat_images.h"

namespace emulator::fat {
namespace {

namespace fs = std::filesystem;
using fat_images::Place;

std::string read_at(FatVolume& v, int file, std::uint32_t at, std::size_t count) {
  std::string out(count, '\0');
  bool error = false;
  out.resize(read_file(v, file, at, reinterpret_cast<std::uint8_t*>(out.data()), count, error));
  EXPECT_FALSE(error);
  return out;
}

TEST(FileReads, AFileInSeveralRunsReadsAsWritten) {
  const fs::path dir = fs::temp_directory_path() / ("quorvel-reads-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string image = (dir / "floppy.img").string();
  fat_images::make_volume(image, 0, 1440);  // FAT12, a sector a cluster
  const Place place{image};
  // BIG.TXT takes the clusters GAP.TXT gave back, then the ones after END.TXT.
  fat_images::put_file(place, "START.TXT", std::string(1024, 's'));
  fat_images::put_file(place, "GAP.TXT", std::string(1536, 'g'));
  fat_images::put_file(place, "END.TXT", std::string(512, 'e'));
  fat_images::shell("MTOOLS_SKIP_CHECK=1 mdel -i " + fat_images::quoted(image) + " ::GAP.TXT");
  std::string content(6000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>('a' + (i / 100) % 26);
  fat_images::put_file(place, "BIG.TXT", content);
  ASSERT_EQ(fat_images::file_text(place, "BIG.TXT"), content);

  MountResult r = mount_image(image, 0, false);
  ASSERT_TRUE(r.volume) << r.problem;
  FatVolume& v = *r.volume;
  const std::optional<Entry> e = find_entry(v, root_directory(v), "BIG.TXT");
  ASSERT_TRUE(e);
  std::uint32_t runs = 1;
  for (std::uint32_t c = e->first_cluster(), next = 0; (next = next_cluster(v, c)) != 0; c = next)
    runs += next != c + 1;
  ASSERT_GE(runs, 2u) << "the file was meant to lie in more than one run";

  const int file = open_file(v, *e);
  struct Row {
    std::uint32_t at;
    std::size_t count;
  };
  for (Row row :
       {Row{0, 6000}, Row{0, 8192}, Row{300, 5000}, Row{1024, 4096}, Row{1536, 1}, Row{5999, 10}}) {
    SCOPED_TRACE(row.at);
    EXPECT_EQ(read_at(v, file, row.at, row.count), content.substr(row.at, row.count));
  }
  // Changes that only the cache holds yet are read from it.
  const std::string changed(700, '#');
  bool error = false;
  ASSERT_EQ(write_file(v, file, 1500, reinterpret_cast<const std::uint8_t*>(changed.data()),
                       changed.size(), error),
            changed.size());
  content.replace(1500, changed.size(), changed);
  EXPECT_EQ(read_at(v, file, 0, 6000), content);
  EXPECT_EQ(read_at(v, file, 1024, 2048), content.substr(1024, 2048));
  unmount(v);
  fs::remove_all(dir);
}

// Clusters reserved past a file's end hold what an erased file left in them until the file
// reaches them: then they are zeros, whether the file is made longer, written past a gap, or
// written in order, and made longer again afterwards; and what is left reserved at the close
// goes back. A write of a whole sector and part of the next leaves zeros after its end.
// mtools and fsck.fat judge.
TEST(FileReads, ReservedClustersReadAsZerosOnceTheFileReachesThem) {
  const fs::path dir =
      fs::temp_directory_path() / ("quorvel-reserve-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string image = (dir / "floppy.img").string();
  struct Row {
    const char* what;
    bool lengthen;           // the end set at 3000 first
    std::uint32_t write_at;  // then `written` there
    std::string written;
  };
  const std::string word = "written";
  const std::string sector_and_word = std::string(512, 'w') + word;
  for (const Row& row :
       {Row{"made longer", true, 3000, word}, Row{"written past a gap", false, 2100, word},
        Row{"written in order", false, 0, word},
        Row{"a whole sector and part of one", false, 512, sector_and_word}}) {
    SCOPED_TRACE(row.what);
    fat_images::make_volume(image, 0, 1440);
    const Place place{image};
    fat_images::put_file(place, "OLD.TXT", std::string(8000, 'x'));
    fat_images::shell("MTOOLS_SKIP_CHECK=1 mdel -i " + fat_images::quoted(image) + " ::OLD.TXT");
    {
      MountResult r = mount_image(image, 0, false);
      ASSERT_TRUE(r.volume) << r.problem;
      FatVolume& v = *r.volume;
      Entry made;
      ASSERT_EQ(create_entry(v, root_directory(v), "NEW.TXT", 0, made), Result::ok);
      const int file = open_file(v, made);
      ASSERT_TRUE(reserve_clusters(v, file, 8000));  // the clusters OLD.TXT left
      if (row.lengthen) {
        ASSERT_TRUE(set_file_end(v, file, 3000));
      }
      bool error = false;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(row.written.data());
      ASSERT_EQ(write_file(v, file, row.write_at, bytes, row.written.size(), error),
                row.written.size());
      // Made longer again: the rest of the cluster written into reads as zeros too.
      const std::uint32_t end = row.write_at + static_cast<std::uint32_t>(row.written.size());
      ASSERT_TRUE(set_file_end(v, file, end + 600));
      std::string expected(row.write_at, '\0');
      expected += row.written + std::string(600, '\0');
      EXPECT_EQ(read_at(v, file, 0, 8000), expected);
      ASSERT_TRUE(close_file(v, file));
      ASSERT_TRUE(commit(v));
      unmount(v);
      EXPECT_EQ(fat_images::file_text(place, "NEW.TXT"), expected);
    }
    EXPECT_EQ(fat_images::fsck_problems(place), "");
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace emulator::fat
