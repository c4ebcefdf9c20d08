// The volume check against images that mkfs.fat and mtools made and bytes patched afterwards: it
// finds damage exactly where fsck.fat -n finds more than lost clusters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "emulator/drives/fat/fat_boot.h"
#include "emulator/drives/fat/fat_check.h"
#include "emulator/drives/fat/fat_mount.h"
#include "emulator/drives/fat/fat_volume.h"
#include "fat_images.h"

namespace emulator::fat {
namespace {

namespace fs = std::filesystem;

// A volume image held in memory for patching: FAT entries in every copy, root directory entries.
struct PatchedImage {
  // Where save() writes. A copy made for one case must get a path of its own first, or it would
  // overwrite the image it was read from.
  std::string path;
  std::vector<std::uint8_t> bytes;
  // Filled from the boot sector by the constructor. The sector and FAT arithmetic below rests on
  // it, so patches must not expect a changed boot sector in `bytes` to be noticed here.
  Geometry g;

  explicit PatchedImage(const std::string& image) : path(image) {
    // Opened at its end, so that tellg() gives the file's size; seekg(0) then goes back for the
    // read.
    std::ifstream in(image, std::ios::binary | std::ios::ate);
    bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::string problem = read_boot_sector(bytes.data(), bytes.size(), g);
    EXPECT_EQ(problem, "");
  }

  void save() const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // Points into `bytes` without a range check, so the sector must lie inside the image. The
  // pointer is good as long as `bytes` is not resized.
  std::uint8_t* sector(std::uint32_t n) {
    return bytes.data() + std::size_t{n} * g.bytes_per_sector;
  }

  // Reads one entry of the chosen copy, the first by default. FAT12 and FAT16 return from the
  // switch; FAT32 falls out of it to the four-byte read at the end.
  std::uint32_t fat(std::uint32_t cluster, std::uint32_t copy = 0) {
    std::uint8_t* f = sector(g.reserved_sectors + copy * g.fat_sectors);
    switch (g.type) {
      case FatType::fat12: {
        // Two 12-bit entries share three bytes. Cluster 4 starts at byte 6 and takes the low 12
        // bits of the pair; cluster 5 starts at byte 7 and takes the high 12 bits.
        std::uint8_t* p = f + cluster * 3 / 2;
        std::uint32_t pair = p[0] | p[1] << 8;
        return cluster % 2 ? pair >> 4 : pair & 0xFFF;
      }
      case FatType::fat16:
        return f[cluster * 2] | f[cluster * 2 + 1] << 8;
      case FatType::fat32:
        break;
    }
    std::uint8_t* p = f + cluster * 4;
    // A FAT32 entry has 28 bits of cluster number; the top four are reserved and masked off.
    return (p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24) & 0x0FFFFFFF;
  }

  // Sets the entry in every copy, so that the copies still agree.
  void set_fat(std::uint32_t cluster, std::uint32_t value) {
    for (std::uint32_t copy = 0; copy < g.fat_count; ++copy) {
      std::uint8_t* f = sector(g.reserved_sectors + copy * g.fat_sectors);
      switch (g.type) {
        case FatType::fat12: {
          std::uint8_t* p = f + cluster * 3 / 2;
          std::uint32_t pair = p[0] | p[1] << 8;
          // The pair also holds four bits of the neighbouring entry, which must survive: the low
          // four for an odd cluster, the high four for an even one.
          pair = cluster % 2 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | (value & 0xFFF);
          p[0] = static_cast<std::uint8_t>(pair);
          p[1] = static_cast<std::uint8_t>(pair >> 8);
          break;
        }
        case FatType::fat16:
          f[cluster * 2] = static_cast<std::uint8_t>(value);
          f[cluster * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
          break;
        case FatType::fat32:
          for (int i = 0; i < 4; ++i)
            f[cluster * 4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
          break;
      }
    }
  }

  std::uint32_t end_of_chain() const {
    // Eight less than this is the bad-cluster mark of the same type: FF7h, FFF7h and 0FFFFFF7h.
    // The damage cases derive it that way.
    return g.type == FatType::fat12 ? 0xFFF : g.type == FatType::fat16 ? 0xFFFF : 0x0FFFFFFF;
  }

  // On FAT32 the root is an ordinary cluster chain and its first cluster is taken; on FAT12 and
  // FAT16 it is a fixed area of sectors.
  std::uint8_t* first_root_entry() {
    return g.type == FatType::fat32 ? sector(g.cluster_sector(g.root_cluster))
                                    : sector(g.first_root_sector);
  }

  // The root entry named `name11` (11 bytes, blank-padded), in the first sector of the root.
  std::uint8_t* root_entry(const char* name11) {
    std::uint8_t* e = first_root_entry();
    for (std::uint32_t at = 0; at < g.bytes_per_sector; at += 32) {
      if (std::memcmp(e + at, name11, 11) == 0) return e + at;
    }
    ADD_FAILURE() << "no root entry " << name11;
    // ADD_FAILURE records the failure but does not leave the function, so the caller gets a
    // scratch entry that its patch can write to instead of a null pointer.
    static std::uint8_t nowhere[32];
    return nowhere;
  }

  // The entry named `name11` in the directory whose first cluster is `cluster`.
  std::uint8_t* entry_in(std::uint32_t cluster, const char* name11) {
    std::uint8_t* e = sector(g.cluster_sector(cluster));
    // Looks through the directory's first cluster and does not follow its chain, which is enough
    // for a directory holding a single small file.
    for (std::uint32_t at = 0; at < g.cluster_bytes(); at += 32) {
      if (std::memcmp(e + at, name11, 11) == 0) return e + at;
    }
    ADD_FAILURE() << "no entry " << name11;
    static std::uint8_t nowhere[32];
    return nowhere;
  }

  // The number is split in the entry: the low 16 bits at offset 26 and the high 16 bits at offset
  // 20, both little-endian. Cluster 0x12345 is stored as 2345h and 0001h.
  static std::uint32_t first_cluster(const std::uint8_t* e) {
    return (e[26] | e[27] << 8) | std::uint32_t(e[20] | e[21] << 8) << 16;
  }
  static void set_first_cluster(std::uint8_t* e, std::uint32_t cluster) {
    e[26] = static_cast<std::uint8_t>(cluster);
    e[27] = static_cast<std::uint8_t>(cluster >> 8);
    e[20] = static_cast<std::uint8_t>(cluster >> 16);
    e[21] = static_cast<std::uint8_t>(cluster >> 24);
  }
  static void set_size(std::uint8_t* e, std::uint32_t size) {
    for (int i = 0; i < 4; ++i)
      e[28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  }

  // Runs the check on the bytes in memory, so patches count without save(). Entries come from the
  // first FAT copy. Both callbacks use this object, so the source must not outlive it.
  CheckReport check() {
    CheckSource source{g, [this](std::uint32_t c) { return fat(c); },
                       [this](std::uint32_t s, std::uint8_t* out) {
                         // The end of the sector is worked out in 64 bits, so that a large sector
                         // number from a damaged image cannot wrap round and pass as inside. A
                         // sector past the end is answered with false.
                         if ((std::uint64_t{s} + 1) * g.bytes_per_sector > bytes.size())
                           return false;
                         std::memcpy(out, sector(s), g.bytes_per_sector);
                         return true;
                       }};
    return check_volume(source);
  }
};

// The names of the files every case starts with, as root entries hold them.
constexpr const char* config_sys = "CONFIG  SYS";
constexpr const char* other_txt = "OTHER   TXT";
constexpr const char* sub_dir = "SUB        ";
constexpr const char* inner_txt = "INNER   TXT";

// One way to damage the volume. The patch changes the image in memory, and the verdict must hold
// for all three FAT types.
struct DamageCase {
  const char* name;
  bool damaged;  // what fsck.fat must say too, beyond lost clusters
  std::function<void(PatchedImage&)> patch;
};

// Each patch finds its clusters through the geometry and the directory entries rather than by
// fixed numbers, so the same list serves FAT12, FAT16 and FAT32. The clusters near cluster_count
// are free because the files take just the first few.
std::vector<DamageCase> damage_cases() {
  return {
      {"sound", false, [](PatchedImage&) {}},
      {"a lost cluster", false,
       [](PatchedImage& i) { i.set_fat(i.g.cluster_count, i.end_of_chain()); }},
      {"lost clusters beside a cluster marked bad outside every chain", false,
       [](PatchedImage& i) {
         // The highest cluster number is cluster_count + 1. It ends a chain that the cluster
         // before it links to, which makes two lost clusters; the one before those is marked bad
         // and belongs to no chain.
         i.set_fat(i.g.cluster_count + 1, i.end_of_chain());
         i.set_fat(i.g.cluster_count, i.g.cluster_count + 1);
         i.set_fat(i.g.cluster_count - 1, i.end_of_chain() - 8);
       }},
      {"a chain that loops", true,
       [](PatchedImage& i) {
         std::uint32_t c = PatchedImage::first_cluster(i.root_entry(config_sys));
         i.set_fat(i.fat(c), c);  // the second cluster leads back to the first
       }},
      {"a one-cluster chain linked to itself, the size FFFFFFFFh", true,
       [](PatchedImage& i) {
         std::uint8_t* e = i.root_entry(other_txt);
         std::uint32_t c = PatchedImage::first_cluster(e);
         // OTHER.TXT has five bytes and so one cluster, which now follows itself. The size is the
         // largest an entry can hold: rounding it up to whole clusters in 32 bits would overflow
         // to a small number.
         i.set_fat(c, c);
         PatchedImage::set_size(e, 0xFFFFFFFF);
       }},
      {"two files sharing a cluster", true,
       [](PatchedImage& i) {
         // Both entries now lead to the same chain. The cluster OTHER.TXT had before becomes lost,
         // which alone would not be damage.
         PatchedImage::set_first_cluster(i.root_entry(other_txt),
                                         PatchedImage::first_cluster(i.root_entry(config_sys)));
       }},
      {"a cluster in use marked free", true,
       [](PatchedImage& i) {
         std::uint32_t c = PatchedImage::first_cluster(i.root_entry(config_sys));
         // CONFIG.SYS has 1500 bytes in three clusters. The second is marked free while the first
         // still links to it.
         i.set_fat(i.fat(c), 0);
       }},
      {"a link out of the volume", true,
       [](PatchedImage& i) {
         std::uint32_t c = PatchedImage::first_cluster(i.root_entry(config_sys));
         // One past the highest valid number, cluster_count + 1, so this is the nearest link that
         // is out of range.
         i.set_fat(c, i.g.cluster_count + 2);
       }},
      {"a cluster marked bad in mid-chain", true,
       [](PatchedImage& i) {
         std::uint32_t c = PatchedImage::first_cluster(i.root_entry(config_sys));
         i.set_fat(i.fat(c), i.end_of_chain() - 8);
       }},
      {"a first cluster out of the volume", true,
       [](PatchedImage& i) {
         PatchedImage::set_first_cluster(i.root_entry(other_txt), i.g.cluster_count + 9);
       }},
      {"a size beyond the chain", true,
       [](PatchedImage& i) { PatchedImage::set_size(i.root_entry(other_txt), 100000); }},
      {"a chain beyond the size", true,
       [](PatchedImage& i) { PatchedImage::set_size(i.root_entry(config_sys), 10); }},
      {"a size without clusters", true,
       [](PatchedImage& i) { PatchedImage::set_first_cluster(i.root_entry(other_txt), 0); }},
      {"an entry past the end marker whose chain reaches a free cluster", true,
       [](PatchedImage& i) {
         std::uint8_t* e = i.first_root_entry();
         // A first byte of 0 ends a directory's listing. The ghost goes one entry beyond that
         // marker, where a reader that stops at the marker would not see it.
         while (e[0] != 0x00)
           e += 32;
         std::uint8_t* ghost = e + 32;  // the root's first sector has room for it
         std::memcpy(ghost, "GHOST   TXT", 11);
         ghost[11] = 0x20;
         PatchedImage::set_first_cluster(ghost, i.g.cluster_count);  // free, as mkfs.fat left it
         PatchedImage::set_size(ghost, 100);
       }},
      {"a directory that contains itself", true,
       [](PatchedImage& i) {
         std::uint32_t sub = PatchedImage::first_cluster(i.root_entry(sub_dir));
         std::uint8_t* inner = i.entry_in(sub, inner_txt);
         // Attribute 10h marks a directory. Its size is set to 0, as directory entries hold it, so
         // that the loop is the fault under test and not the size.
         inner[11] = 0x10;  // INNER becomes a directory that is SUB itself
         PatchedImage::set_size(inner, 0);
         PatchedImage::set_first_cluster(inner, sub);
       }},
  };
}

struct VolumeCheck : ::testing::TestWithParam<int> {
  fs::path dir;
  void SetUp() override {
    // The process id and the FAT type keep runs side by side out of each other's directory.
    dir = fs::temp_directory_path() /
          ("quorvel-check-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_P(VolumeCheck, FindsDamageWhereFsckDoes) {
  const int bits = GetParam();
  // 512-byte clusters, so that CONFIG.SYS takes several.
  const int kilobytes = bits == 32 ? 34 * 1024 : bits == 16 ? 8 * 1024 : 1440;
  const std::string pristine = (dir / "pristine.img").string();
  // With one-sector clusters the size decides the type: 1440 KB gives fewer than 4085 clusters for
  // FAT12, 8 MB about 16,000 for FAT16, and 34 MB more than the 65,525 that FAT32 needs.
  fat_images::make_volume(pristine, bits, kilobytes, 1);
  fat_images::Place p{pristine};
  fat_images::put_file(p, "CONFIG.SYS", std::string(1500, 'c'));
  fat_images::put_file(p, "OTHER.TXT", "other");
  fat_images::make_directory(p, "SUB");
  fat_images::put_file(p, "SUB/INNER.TXT", "inner");

  const PatchedImage original(pristine);
  for (const DamageCase& c : damage_cases()) {
    SCOPED_TRACE(c.name);
    const std::string image = (dir / "case.img").string();
    PatchedImage patched = original;  // the pristine volume, read once
    // Must come before save(), since the copy still carries the path of the pristine image that
    // the later cases start from.
    patched.path = image;
    c.patch(patched);
    patched.save();
    const CheckReport report = patched.check();
    // The mounted volume's check counts lost clusters from the one read of its FAT: it must find
    // what the check of each entry finds.
    MountResult mounted = mount_image(image, 0, true);
    ASSERT_TRUE(mounted.volume) << mounted.problem;
    const CheckReport in_place = check_mounted_volume(*mounted.volume);
    // Given back before fsck.fat opens the image and before the next case writes over it.
    unmount(*mounted.volume);
    EXPECT_EQ(in_place.damage_found, report.damage_found);
    EXPECT_EQ(in_place.lost_clusters, report.lost_clusters);
    EXPECT_EQ(in_place.files, report.files);
    EXPECT_EQ(in_place.directories, report.directories);
    // Lost clusters are what a killed write leaves: neither the check nor fsck.fat calls them
    // damage.
    const std::string fsck =
        fat_images::fsck_problems({image}, fat_images::Allowed::kill_leftovers);
    // Three verdicts have to agree: the case's own flag, fsck.fat's output and the report. A wrong
    // flag in the table therefore shows up here too.
    EXPECT_EQ(!fsck.empty(), c.damaged) << fsck;
    EXPECT_EQ(!report.sound(), c.damaged) << (report.damage.empty() ? "" : report.damage[0]);
    if (c.damaged) {
      EXPECT_FALSE(report.damage.empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FatTypes, VolumeCheck, ::testing::Values(12, 16, 32),
                         [](const auto& info) { return "fat" + std::to_string(info.param); });

}  // namespace
}  // namespace emulator::fat
