// Reading and checking a FAT boot sector's parameter block.
#include "emulator/drives/fat/fat_boot.h"

#include "emulator/drives/fat/fat_bytes.h"

namespace emulator::fat {
namespace {

// Turns the raw bytes of a boot sector into a Geometry, or into a sentence saying why the volume
// is refused. The reader takes the fields in order, each check guarding the arithmetic after it,
// and derives the FAT type from the cluster count before the checks that depend on the type. For
// floppies without a parameter block, a small table supplies the values of a made-up boot sector
// laid out at the same offsets the reader uses. Nothing here keeps state or touches the image;
// callers pass in the sector bytes.
bool power_of_two(std::uint32_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

bool valid_sector_size(std::uint32_t v) {
  return v == 512 || v == 1024 || v == 2048 || v == 4096;
}

std::string number(std::uint64_t v) {
  return std::to_string(v);
}

struct EarlyFloppy {
  std::uint8_t media;
  std::uint32_t kilobytes;
  std::uint8_t sectors_per_cluster;
  std::uint16_t root_entries;
  std::uint16_t fat_sectors;
  std::uint16_t sectors_per_track;
  std::uint16_t heads;
};

// The layouts of the floppies DOS 1 wrote, from the media byte alone.
constexpr EarlyFloppy early_floppies[] = {
    {0xFE, 160, 1, 64, 1, 8, 1},
    {0xFC, 180, 1, 64, 2, 9, 1},
    {0xFF, 320, 2, 112, 1, 8, 2},
    {0xFD, 360, 2, 112, 2, 9, 2},
};

}  // namespace

// Media byte and exact size must both match: FEh goes only with 163840 bytes (160 * 1024). On no
// match the buffer is left untouched.
bool early_floppy_boot_sector(std::uint8_t media, std::uint64_t bytes, std::uint8_t* s) {
  for (const EarlyFloppy& f : early_floppies) {
    if (f.media != media || bytes != std::uint64_t{f.kilobytes} * 1024) continue;
    for (int i = 0; i < 512; ++i)
      s[i] = 0;
    // EBh xx 90h is the form starts_with_jump accepts, so read_boot_sector can take the result.
    s[0] = 0xEB;
    s[1] = 0xFE;
    s[2] = 0x90;
    put16(s + 11, 512);
    s[13] = f.sectors_per_cluster;
    put16(s + 14, 1);
    s[16] = 2;
    put16(s + 17, f.root_entries);
    // Two 512-byte sectors make a kilobyte: 360 KB gives 720 sectors.
    put16(s + 19, f.kilobytes * 2);
    s[21] = f.media;
    put16(s + 22, f.fat_sectors);
    put16(s + 24, f.sectors_per_track);
    put16(s + 26, f.heads);
    return true;
  }
  return false;
}

const char* type_name(FatType type) {
  switch (type) {
    case FatType::fat12:
      return "FAT12";
    case FatType::fat16:
      return "FAT16";
    case FatType::fat32:
      return "FAT32";
  }
  return "FAT";
}

// Looser than read_boot_sector: the jump, the media byte and the sizes are not looked at, so a
// sector that passes here can still be refused there.
bool looks_like_fat_boot_sector(const std::uint8_t* s) {
  return valid_sector_size(get16(s + 11)) && power_of_two(s[13]) && get16(s + 14) != 0 &&
         s[16] != 0;
}

bool starts_with_jump(const std::uint8_t* s) {
  return (s[0] == 0xEB && s[2] == 0x90) || s[0] == 0xE9;
}

// Each entry takes 32 bytes: 224 entries fill exactly 14 sectors of 512, while 100 entries take
// 3200 bytes and end 128 bytes into the seventh.
std::string root_size_disagreement(const Geometry& g) {
  if (g.type == FatType::fat32 || g.root_entries * 32 % g.bytes_per_sector == 0) return "";
  return "its root directory of " + number(g.root_entries) +
         " entries ends inside a sector: DOS starts the data area after that sector, mtools "
         "within it, and Linux refuses the volume, so they would not agree on anything written";
}

// Fields are stored as they are read, so after a refusal `g` is partly filled and must not be
// used.
std::string read_boot_sector(const std::uint8_t* s, std::uint64_t volume_bytes, Geometry& g) {
  if (!starts_with_jump(s)) return "the boot sector does not start with a jump instruction";
  g.bytes_per_sector = get16(s + 11);
  if (!valid_sector_size(g.bytes_per_sector)) {
    return "the boot sector gives " + number(g.bytes_per_sector) + " bytes per sector";
  }
  g.sectors_per_cluster = s[13];
  if (!power_of_two(g.sectors_per_cluster)) {
    return "the boot sector gives " + number(g.sectors_per_cluster) + " sectors per cluster";
  }
  if (g.cluster_bytes() > 65536) return "the clusters are larger than 64 KB";
  g.reserved_sectors = get16(s + 14);
  if (g.reserved_sectors == 0) return "the boot sector gives no reserved sectors";
  g.fat_count = s[16];
  if (g.fat_count == 0 || g.fat_count > 4) {
    return "the boot sector gives " + number(g.fat_count) + " FAT copies";
  }
  g.root_entries = get16(s + 17);
  std::uint32_t total16 = get16(s + 19);
  g.media = s[21];
  if (g.media != 0xF0 && g.media < 0xF8) return "the boot sector's media byte is not a FAT one";
  std::uint32_t fat16_size = get16(s + 22);
  std::uint32_t total32 = get32(s + 32);
  g.total_sectors = total16 != 0 ? total16 : total32;
  if (g.total_sectors == 0) return "the boot sector gives no size";
  // A zero 16-bit FAT size marks the FAT32 layout, where the size is a 32-bit field at offset 36.
  bool fat32_layout = fat16_size == 0;
  g.fat_sectors = fat32_layout ? get32(s + 36) : fat16_size;
  if (g.fat_sectors == 0) return "the boot sector gives no FAT size";
  if (fat32_layout && g.root_entries != 0) {
    return "the boot sector mixes FAT32 and FAT16 fields";
  }
  if (!fat32_layout && g.root_entries == 0) return "the boot sector gives no root directory";

  std::uint64_t bytes = std::uint64_t{g.total_sectors} * g.bytes_per_sector;
  // Only a volume larger than the image is refused; a smaller one passes.
  if (bytes > volume_bytes) {
    return "the volume needs " + number(bytes) + " bytes but the image holds only " +
           number(volume_bytes);
  }
  g.root_sectors = (g.root_entries * 32 + g.bytes_per_sector - 1) / g.bytes_per_sector;
  // Summed in 64 bits, since a damaged 32-bit FAT size times the copies could wrap and pass the
  // check. Once the sum is known to lie below total_sectors, the 32-bit sums below cannot
  // overflow.
  std::uint64_t system_sectors = std::uint64_t{g.reserved_sectors} +
                                 std::uint64_t{g.fat_count} * g.fat_sectors + g.root_sectors;
  if (system_sectors >= g.total_sectors) return "the FATs and root directory fill the volume";
  g.first_root_sector = g.reserved_sectors + g.fat_count * g.fat_sectors;
  g.first_data_sector = g.first_root_sector + g.root_sectors;
  // Sectors at the end that do not fill a cluster are dropped. With 2880 sectors, 1 reserved, 2
  // FATs of 9 and 14 root sectors, data starts at 33 and leaves 2847 one-sector clusters: FAT12.
  g.cluster_count = (g.total_sectors - g.first_data_sector) / g.sectors_per_cluster;
  // The cluster count alone decides the FAT type.
  if (g.cluster_count < 4085) {
    g.type = FatType::fat12;
  } else if (g.cluster_count < 65525) {
    g.type = FatType::fat16;
  } else {
    g.type = FatType::fat32;
  }
  if ((g.type == FatType::fat32) != fat32_layout) {
    return std::string("the boot sector's fields do not fit a ") + type_name(g.type) +
           " volume of " + number(g.cluster_count) + " clusters";
  }
  // Cluster numbers of FAT32 have 28 bits, and the highest stand for marks.
  constexpr std::uint32_t most_fat32_clusters = 0x0FFFFFF5;
  if (g.cluster_count > most_fat32_clusters) {
    return "the volume has " + number(g.cluster_count) + " clusters, more than FAT32 can number";
  }
  // Needs type and cluster_count set: 2847 FAT12 clusters plus the 2 reserved entries take 4274
  // bytes, thus 9 sectors of 512.
  if (std::uint64_t{g.fat_sectors} < g.used_fat_sectors()) {
    return "the FAT is too small for the volume's clusters";
  }
  if (g.type == FatType::fat32) {
    if (get16(s + 42) != 0) return "the FAT32 version is not 0.0";
    std::uint16_t flags = get16(s + 40);
    g.mirrored = (flags & 0x80) == 0;
    // The low four bits name the active copy only when mirroring is off.
    g.active_fat = g.mirrored ? 0 : flags & 0x0F;
    if (g.active_fat >= g.fat_count) return "the active FAT does not exist";
    g.root_cluster = get32(s + 44);
    if (!g.valid_cluster(g.root_cluster)) return "the root directory's cluster is out of range";
    std::uint32_t fsinfo = get16(s + 48);
    // An FSInfo sector outside the reserved area does not refuse the volume; it counts as none.
    g.fsinfo_sector = fsinfo != 0 && fsinfo != 0xFFFF && fsinfo < g.reserved_sectors ? fsinfo : 0;
  }
  return "";
}

}  // namespace emulator::fat
