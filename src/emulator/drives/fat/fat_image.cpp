// Finding the FAT volume in an image file: boot sector at the start, or an MBR partition.
#include "emulator/drives/fat/fat_image.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "emulator/drives/fat/fat_boot.h"
#include "emulator/drives/fat/fat_bytes.h"
#include "host_io/host_io.h"

namespace emulator::fat {
namespace {

using Sector = std::array<std::uint8_t, 512>;

// A short read counts as a failure too, so a sector cut off by the file's end is never taken for a
// whole one.
bool read_sector(int fd, std::uint64_t offset, Sector& out) {
  return host_io::read_at(fd, out.data(), out.size(), offset).bytes == out.size();
}

bool has_signature(const Sector& s) {
  return s[510] == 0x55 && s[511] == 0xAA;
}

// The name field takes bytes 3 to 10, right after the boot jump. All eight bytes are compared, so
// `name` must be padded with spaces to that length.
bool oem_is(const Sector& s, const char* name) {
  return std::memcmp(s.data() + 3, name, 8) == 0;
}

// Names a volume that is not FAT by its boot sector, or gives nothing.
std::string foreign_volume(const Sector& s) {
  if (oem_is(s, "NTFS    ")) return "an NTFS volume";
  if (oem_is(s, "EXFAT   ")) return "an exFAT volume";
  return "";
}

// The formats of virtual machines' disks that hold a disk's sectors in their own layout, known
// by their signatures; empty for anything else. A fixed VHD is the raw disk with a footer after
// it, so only its dynamic and differencing forms (which begin with a copy of the footer) are here.
std::string disk_format_of(const Sector& s) {
  // The length comes from the text itself, so signatures of four bytes and of twenty-one can share
  // this test; `text` must not contain a zero byte.
  auto at = [&](std::size_t offset, const char* text) {
    return std::memcmp(s.data() + offset, text, std::strlen(text)) == 0;
  };
  if (at(0, "QFI\xFB")) return "qcow2";
  if (get32(s.data() + 0x40) == 0xBEDA107F) return "VDI";
  if (at(0, "KDMV") || at(0, "COWD") || at(0, "# Disk DescriptorFile")) return "VMDK";
  if (at(0, "conectix")) return "dynamic VHD";
  if (at(0, "vhdxfile")) return "VHDX";
  return "";
}

// The parts of an MBR entry used here; both sector numbers count units of 512 bytes.
struct PartitionEntry {
  std::uint8_t status = 0;
  std::uint8_t type = 0;
  std::uint32_t first_sector = 0;
  std::uint32_t sectors = 0;
};

// `index` runs from 0 to 3: the four 16-byte entries start at byte 446, so the last one begins at
// 494 and ends at 510, just before the signature. The cylinder/head/sector fields are skipped in
// favour of the linear start and length.
PartitionEntry partition_entry(const Sector& mbr, int index) {
  const std::uint8_t* p = mbr.data() + 446 + 16 * index;
  return PartitionEntry{p[0], p[4], get32(p + 8), get32(p + 12)};
}

// The signature alone does not tell an MBR from a volume's boot sector, which ends in the same two
// bytes. So each status must be 00h or 80h, and at least one entry must have a type; a boot sector
// with zeros there fails that and goes on to the FAT checks.
bool is_partition_table(const Sector& s) {
  if (!has_signature(s)) return false;
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    PartitionEntry e = partition_entry(s, i);
    if (e.status != 0 && e.status != 0x80) return false;
    any = any || e.type != 0;
  }
  return any;
}

bool is_fat_type(std::uint8_t type) {
  // For example, 1Bh becomes 0Bh and is accepted.
  switch (type & 0xEF) {  // 10h marks the hidden forms of the same types
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E:
      return true;
    default:
      return false;
  }
}

std::string hex(std::uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", v);
  return text;
}

// What a partition that we cannot use holds.
std::string describe_partition(int fd, std::uint64_t file_size, const PartitionEntry& e) {
  switch (e.type) {
    case 0x00:
      return "an empty entry";
    case 0x05:
    case 0x0F:
    case 0x85:
      return "an extended partition (logical drives are not supported)";
    case 0xEE:
      return "a GPT protective entry";
    // NTFS and exFAT share this type, so the partition's own boot sector decides; if it lies
    // outside the file or cannot be read, the answer names both.
    case 0x07: {
      Sector s{};
      std::uint64_t offset = std::uint64_t{e.first_sector} * 512;
      if (offset < file_size && read_sector(fd, offset, s)) {
        std::string foreign = foreign_volume(s);
        if (!foreign.empty()) return foreign;
      }
      return "type 07h (NTFS or exFAT)";
    }
    default:
      return "type " + hex(e.type) + " (not FAT)";
  }
}

FoundVolume refused(std::string problem) {
  FoundVolume v;
  v.problem = std::move(problem);
  return v;
}

FoundVolume use_partition(int fd, std::uint64_t file_size, const PartitionEntry& e, int number) {
  // Widened before multiplying, since a 32-bit sector number times 512 may not fit in 32 bits.
  std::uint64_t offset = std::uint64_t{e.first_sector} * 512;
  std::uint64_t size = std::uint64_t{e.sectors} * 512;
  // Sector 0 holds the partition table itself, so no partition can start there.
  if (e.first_sector == 0 || offset >= file_size) {
    return refused("partition " + std::to_string(number) + " starts outside the image");
  }
  FoundVolume v;
  if (!read_sector(fd, offset, v.boot_sector)) {
    return refused("partition " + std::to_string(number) +
                   " has a boot sector that cannot be read");
  }
  v.found = true;
  v.offset = offset;
  // The table may claim more than the file holds. In a file of 1,000,000 bytes, a partition of
  // 2,000 sectors from sector 63 claims 1,024,000 bytes but gets 1,000,000 - 32,256 = 967,744. The
  // check above keeps the subtraction from wrapping.
  v.size = std::min(size, file_size - offset);
  v.partition = number;
  return v;
}

// Either sign is enough: a protective entry in the MBR, or the GPT header in the sector after it.
bool is_gpt(int fd, const Sector& mbr) {
  for (int i = 0; i < 4; ++i) {
    if (partition_entry(mbr, i).type == 0xEE) return true;
  }
  Sector header{};
  return read_sector(fd, 512, header) && std::memcmp(header.data(), "EFI PART", 8) == 0;
}

FoundVolume from_partition_table(int fd, std::uint64_t file_size, const Sector& mbr,
                                 int partition) {
  if (is_gpt(fd, mbr)) return refused("a GPT partition table (only MBR partitions are supported)");
  if (partition != 0) {
    // The caller has limited `partition` to 0 to 4, so the index stays within the table.
    PartitionEntry e = partition_entry(mbr, partition - 1);
    if (!is_fat_type(e.type)) {
      return refused("partition " + std::to_string(partition) + " is " +
                     describe_partition(fd, file_size, e));
    }
    return use_partition(fd, file_size, e, partition);
  }
  // Collects what the other used entries hold, for the message if none of the four is FAT.
  std::string seen;
  for (int i = 0; i < 4; ++i) {
    PartitionEntry e = partition_entry(mbr, i);
    if (is_fat_type(e.type)) return use_partition(fd, file_size, e, i + 1);
    if (e.type == 0) continue;
    seen += (seen.empty() ? "" : ", ") + std::string("partition ") + std::to_string(i + 1) +
            " is " + describe_partition(fd, file_size, e);
  }
  return refused("a partition table without a FAT partition (" + seen + ")");
}

}  // namespace

FoundVolume find_volume(int fd, std::uint64_t file_size, int partition) {
  if (partition < 0 || partition > 4) {
    return refused("an MBR has partitions 1 to 4; logical partitions are not read");
  }
  Sector first{};
  if (file_size < 512 || !read_sector(fd, 0, first)) {
    return refused("a file of " + std::to_string(file_size) + " bytes, too small for a disk");
  }
  // Foreign formats are ruled out before the partition table is looked for, because an NTFS or
  // exFAT boot sector carries the same signature as an MBR.
  if (std::string format = disk_format_of(first); !format.empty()) {
    FoundVolume v = refused("a " + format + " disk image");
    v.disk_format = format;
    return v;
  }
  std::string foreign = foreign_volume(first);
  if (!foreign.empty()) return refused(foreign);
  if (is_partition_table(first)) return from_partition_table(fd, file_size, first, partition);
  FoundVolume v;
  v.found = true;
  v.size = file_size;
  if (looks_like_fat_boot_sector(first.data())) {
    if (partition != 0) return refused("a volume without partition table");
    v.boot_sector = first;
    return v;
  }
  // A DOS 1 floppy has no parameter block, but its FAT starts in the second sector with the media
  // byte and two FFh bytes. That byte and the file's size select the boot sector that is filled
  // in.
  Sector fat{};
  if (read_sector(fd, 512, fat) && fat[1] == 0xFF && fat[2] == 0xFF &&
      early_floppy_boot_sector(fat[0], file_size, v.boot_sector.data())) {
    return v;
  }
  if (starts_with_jump(first.data()))
    return refused("a damaged boot sector (its parameter block is not FAT's)");
  return refused("neither a FAT boot sector nor a partition table");
}

}  // namespace emulator::fat
