// FAT images for tests, made and judged only by dosfstools, mtools and sfdisk.
#ifndef QUORVEL_TESTS_FAT_IMAGES_H
#define QUORVEL_TESTS_FAT_IMAGES_H

#include <cstdint>
#include <string>
#include <vector>

namespace fat_images {

// Runs `command` with sh; its output (standard error included). `status` gets the exit status.
std::string shell(const std::string& command, int* status = nullptr);

// The text in single quotes for sh.
std::string quoted(const std::string& text);

// A volume image of `kilobytes` made by mkfs.fat: FAT `bits` (12, 16, 32; 0 lets mkfs.fat
// choose, as it does for floppies), `sectors_per_cluster` (0: its choice).
void make_volume(const std::string& path, int bits, int kilobytes, int sectors_per_cluster = 0);

// Gives the volume image that mkfs.fat made `total` sectors of 512 bytes in its boot sector (and
// FAT32's copy of it), the file growing or shrinking to match, and on FAT32 `fat32_free` as the
// FSINFO free count. The FAT keeps its size: mkfs.fat's layouts become ones it would not make.
void set_total_sectors(const std::string& path, std::uint32_t total, std::uint32_t fat32_free = 0);

struct PartitionLayout {
  std::uint32_t start = 2048;  // in 512-byte sectors
  std::uint32_t sectors = 0;
  std::string type = "6";  // sfdisk's type: 6 FAT16, c FAT32 LBA, 83 Linux, ...
  int fat_bits = 16;       // 0: the partition gets no file system
};

// A hard-disk image of `megabytes` with an MBR partition table (or a GPT one) holding the
// partitions, each formatted by mkfs.fat.
void make_disk(const std::string& path, int megabytes, const std::vector<PartitionLayout>& parts,
               bool gpt = false);

// Where mtools find the volume: the image, or its partition at `offset` bytes.
struct Place {
  std::string image;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // 0: to the image's end
};

// mcopy of `content` into the volume as `dos_path` ("CONFIG.SYS", "SUB/FILE.TXT").
void put_file(const Place& p, const std::string& dos_path, const std::string& content);
void make_directory(const Place& p, const std::string& dos_path);
// mattrib with `change` ("+r +h").
void change_attributes(const Place& p, const std::string& dos_path, const std::string& change);

// mtype of the file; `found` false when mtools cannot read it.
std::string file_text(const Place& p, const std::string& dos_path, bool* found = nullptr);
// The attribute letters mattrib shows ("AHR"), or "missing".
std::string attribute_letters(const Place& p, const std::string& dos_path);
// The names in a directory as mdir shows them with hidden ones, sorted ("CONFIG.SYS", "SUB/").
std::vector<std::string> names(const Place& p, const std::string& dos_directory);

// Every file and directory of the volume, as paths from the root with '/' ("TARPIN/",
// "TARPIN/TARPIN.SYS"); directories end in '/'.
std::vector<std::string> all_names(const Place& p);

// What fsck.fat -n may find on a volume besides nothing: only what a killed run may leave
// (clusters that no file owns, FAT copies that differ, a stale free count), or nothing at all.
enum class Allowed { nothing, kill_leftovers };

// What fsck.fat -n finds wrong with the volume beyond what `allowed` lets pass; empty when
// nothing.
std::string fsck_problems(const Place& p, Allowed allowed = Allowed::nothing);

}  // namespace fat_images

#endif
