// A FAT32 image made sparse (cp --sparse=always), as images copied or converted often are: its
// FATs are holes but for their first sectors. Entries put into the middle of a FAT by hand make
// data there. The pieces of a FAT that are holes are
// taken as free without being looked at; these rows show that every entry outside them is still
// seen, judged by fsck.fat: the copies compared, the free count that the commit gives FSINFO.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "emulator/drives/fat/fat_commit.h"
#include "emulator/drives/fat/fat_copies.h"
#include "emulator/drives/fat/fat_directory.h"
#include "emulator/drives/fat/fat_file.h"
#include "emulator/drives/fat/fat_mount.h"
#include "fat_images.h"

namespace emulator::fat {
namespace {

namespace fs = std::filesystem;
using fat_images::Place;

std::uint32_t little_endian(const std::string& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count; i-- > 0;)
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// Puts `value` as the FAT32 entry of `cluster` into FAT copy `copy` (0 or 1) of the image.
void put_entry(const std::string& image, int copy, std::uint32_t cluster, std::uint32_t value) {
  std::FILE* f = std::fopen(image.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::string boot(512, '\0');
  ASSERT_EQ(std::fread(boot.data(), 1, boot.size(), f), boot.size());
  const std::uint32_t reserved = little_endian(boot, 14, 2);
  const std::uint32_t fat_sectors = little_endian(boot, 36, 4);
  const long at = static_cast<long>((reserved + copy * fat_sectors) * 512 + 4 * cluster);
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
      static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  ASSERT_EQ(std::fseek(f, at, SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(bytes, 1, 4, f), 4u);
  std::fclose(f);
}

TEST(SparseFat, EntriesAmongHolesAreSeen) {
  const fs::path dir = fs::temp_directory_path() / ("quorvel-sparse-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string image = (dir / "sparse.img").string();
  // 80,000 clusters of a sector: a FAT of 320 KB, five pieces, the last four holes.
  constexpr std::uint32_t far = 50000;  // its entry lies in the fourth piece
  struct Row {
    const char* what;
    bool active;  // put into the first copy
    bool other;   // put into the second copy
    std::uint32_t value;
    bool writable;
  };
  for (Row row : {Row{"a bad cluster in both copies", true, true, 0x0FFFFFF7, true},
                  Row{"a link to a free cluster in the second copy", false, true, far + 1, false},
                  Row{"a link to a free cluster in the first copy", true, false, far + 1, false}}) {
    SCOPED_TRACE(row.what);
    fat_images::make_volume(image, 32, 40 * 1024, 1);
    fat_images::shell("cp --sparse=always " + fat_images::quoted(image) + " " +
                      fat_images::quoted(image + ".sparse") + " && mv " +
                      fat_images::quoted(image + ".sparse") + " " + fat_images::quoted(image));
    if (row.active) put_entry(image, 0, far, row.value);
    if (row.other) put_entry(image, 1, far, row.value);
    MountResult r = mount_image(image, 0, false);
    ASSERT_TRUE(r.volume) << r.problem;
    FatVolume& v = *r.volume;
    EXPECT_EQ(compare_fat_copies(v).empty(), row.writable) << compare_fat_copies(v);
    if (row.writable) {
      // A file made and committed gives FSINFO the free count of the whole FAT.
      Entry made;
      ASSERT_EQ(create_entry(v, root_directory(v), "NEW.TXT", 0, made), Result::ok);
      const int file = open_file(v, made);
      const std::string text(3000, 'n');
      bool error = false;
      ASSERT_EQ(write_file(v, file, 0, reinterpret_cast<const std::uint8_t*>(text.data()),
                           text.size(), error),
                text.size());
      ASSERT_TRUE(close_file(v, file));
      ASSERT_TRUE(commit(v));
    }
    unmount(v);
    if (row.writable) {
      const std::string found = fat_images::shell("fsck.fat -n " + fat_images::quoted(image));
      EXPECT_EQ(found.find("Free cluster summary wrong"), std::string::npos) << found;
      EXPECT_EQ(fat_images::file_text(Place{image}, "NEW.TXT"), std::string(3000, 'n'));
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace emulator::fat
