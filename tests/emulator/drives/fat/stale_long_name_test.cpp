// A new short entry and orphan long-name entries: a system that erased a short entry without its
// long name leaves the long name behind, and a new entry written just after it with the name
// whose checksum it carries would be shown under it by Linux and mtools. Each way of giving a
// slot a name erases such an orphan; mtools and fsck.fat judge.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "emulator/drives/fat/fat_commit.h"
#include "emulator/drives/fat/fat_directory.h"
#include "emulator/drives/fat/fat_mount.h"
#include "fat_images.h"

namespace emulator::fat {
namespace {

namespace fs = std::filesystem;
using fat_images::Place;

constexpr const char* stale_text = "autoexec.bat";

std::uint8_t checksum(const char* name11) {
  std::uint8_t sum = 0;
  for (int i = 0; i < 11; ++i)
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  return sum;
}

// The one long-name entry that names the short entry `name11` "autoexec.bat".
std::array<char, 32> orphan_for(const char* name11) {
  std::array<char, 32> e{};
  e[0] = 0x41;  // the first part and the last
  e[11] = 0x0F;
  e[13] = static_cast<char>(checksum(name11));
  constexpr int places[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  const std::string text = stale_text;
  for (int i = 0; i < 13; ++i) {
    const unsigned unit = i < static_cast<int>(text.size())    ? static_cast<unsigned char>(text[i])
                          : i == static_cast<int>(text.size()) ? 0u
                                                               : 0xFFFFu;
    e[places[i]] = static_cast<char>(unit & 0xFF);
    e[places[i] + 1] = static_cast<char>(unit >> 8);
  }
  return e;
}

void put_entry(const std::string& image, std::uint64_t offset, const std::array<char, 32>& e) {
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(e.data(), 32);
}

// The byte offset of slot `index` in the root directory, or in the directory whose first
// cluster is `cluster`.
std::uint64_t slot_offset(const Geometry& g, std::uint32_t cluster, std::uint32_t index) {
  const std::uint64_t sector = cluster == 0 ? g.first_root_sector : g.cluster_sector(cluster);
  return sector * g.bytes_per_sector + std::uint64_t{index} * 32;
}

// The root holds EMPTY.TXT (slot 0), A.TXT (1) and SUB (2); SUB holds "." and "..". Each case
// puts the orphan just before the slot its step names, then takes that step.
struct Case {
  const char* name;
  const char* name11;  // whose checksum the orphan carries
  bool in_sub;         // the orphan in SUB (slot 2) rather than in the root
  std::uint32_t root_slot;
  std::function<Result(FatVolume&, std::uint32_t sub)> step;
  const char* where;  // the directory mtools lists
};

TEST(StaleLongName, NoNewEntryTakesAnOrphanLongName) {
  const fs::path dir =
      fs::temp_directory_path() / ("quorvel-stale-lfn-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto root_entry = [](FatVolume& v, const char* name) {
    return *find_entry(v, root_directory(v), name);
  };
  const Case cases[] = {
      // The orphan at the end marker's slot (3): the new file takes the slot after it.
      {"created", "NEW     TXT", false, 3,
       [](FatVolume& v, std::uint32_t) {
         Entry made;
         return create_entry(v, root_directory(v), "NEW.TXT", 0, made);
       },
       ""},
      // The orphan over EMPTY.TXT, just before A.TXT, renamed where it stands.
      {"renamed in place", "NEW     TXT", false, 0,
       [&](FatVolume& v, std::uint32_t) {
         return rename_entry(v, root_entry(v, "A.TXT"), root_directory(v), "NEW.TXT");
       },
       ""},
      // The orphan at SUB's end marker (slot 2): A.TXT moves into SUB's next slot.
      {"moved into another directory", "NEW     TXT", true, 0,
       [&](FatVolume& v, std::uint32_t sub) {
         return rename_entry(v, root_entry(v, "A.TXT"), sub, "NEW.TXT");
       },
       "SUB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = (dir / "c.img").string();
    fs::remove(image);
    fat_images::make_volume(image, 16, 8192, 1);
    Place place{image};
    fat_images::put_file(place, "EMPTY.TXT", "");
    fat_images::put_file(place, "A.TXT", "a file");
    fat_images::make_directory(place, "SUB");

    std::uint32_t sub = 0;
    Geometry g;
    {
      MountResult r = mount_image(image, 0, true);
      ASSERT_TRUE(r.volume) << r.problem;
      g = r.volume->geometry;
      sub = directory_of(*r.volume, root_entry(*r.volume, "SUB"));
      unmount(*r.volume);
    }
    put_entry(image, c.in_sub ? slot_offset(g, sub, 2) : slot_offset(g, 0, c.root_slot),
              orphan_for(c.name11));
    ASSERT_EQ(fat_images::shell("MTOOLS_SKIP_CHECK=1 mdir -a -i " + fat_images::quoted(image) +
                                " ::/" + c.where)
                  .find(stale_text),
              std::string::npos);

    MountResult r = mount_image(image, 0, false);
    ASSERT_TRUE(r.volume) << r.problem;
    ASSERT_EQ(c.step(*r.volume, sub), Result::ok);
    ASSERT_TRUE(commit(*r.volume));
    unmount(*r.volume);

    const std::string listing = fat_images::shell("MTOOLS_SKIP_CHECK=1 mdir -a -i " +
                                                  fat_images::quoted(image) + " ::/" + c.where);
    EXPECT_NE(listing.find("NEW      TXT"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(stale_text), std::string::npos) << listing;
    EXPECT_EQ(fat_images::fsck_problems(place), "");
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace emulator::fat
