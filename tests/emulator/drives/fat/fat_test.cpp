// The FAT volume against images that mkfs.fat, sfdisk and mtools made, judged by mtools and
// fsck.fat.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "emulator/drives/fat/fat_commit.h"
#include "emulator/drives/fat/fat_copies.h"
#include "emulator/drives/fat/fat_directory.h"
#include "emulator/drives/fat/fat_file.h"
#include "emulator/drives/fat/fat_mount.h"
#include "emulator/drives/fat/fat_table.h"
#include "fat_images.h"

namespace emulator::fat {
namespace {

namespace fs = std::filesystem;
using fat_images::Place;

// Gives each test an empty directory of its own, named after the process and the test, and removes
// it with the images afterwards.
struct ImageTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("quorvel-fat-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that was killed may have left under the same name.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

// Mounts for writing. A failed mount is recorded with its reason and gives null, so a caller must
// test the pointer before using it. Partition 0 leaves the choice to the mount.
std::unique_ptr<FatVolume> mounted(const std::string& image, int partition = 0) {
  MountResult r = mount_image(image, partition, false);
  EXPECT_TRUE(r.volume) << r.problem;
  return std::move(r.volume);
}

// What the DOS side does at the end of a run: the last request's changes committed, the image
// closed.
void finish(FatVolume& v) {
  // Changes reach the image through commit, so it comes before unmount. EXPECT rather than ASSERT
  // lets the image be closed even when the commit fails.
  EXPECT_TRUE(commit(v));
  unmount(v);
}

// The same size and seed give the same text again, so a test can call it a second time for the
// expected content instead of keeping the first copy.
std::string content_of(std::size_t bytes, unsigned seed) {
  std::string out(bytes, ' ');
  std::mt19937 random(seed);
  for (char& c : out)
    c = static_cast<char>('A' + random() % 26);
  return out;
}

// Writes a whole file in pieces of `piece` bytes, as the program does through its buffer.
void write_whole(FatVolume& v, int file, const std::string& content, std::size_t piece = 128) {
  // The last piece is shorter when the size is no multiple of `piece`: 70000 bytes go as 546
  // pieces of 128 and one of 112. Nothing is written for empty content.
  for (std::size_t at = 0; at < content.size(); at += piece) {
    std::size_t n = std::min(piece, content.size() - at);
    bool error = false;
    // A short write fails here and ends this helper, but not the test that called it.
    ASSERT_EQ(write_file(v, file, static_cast<std::uint32_t>(at),
                         reinterpret_cast<const std::uint8_t*>(content.data() + at), n, error),
              n);
  }
}

// Cuts the result to the bytes really read, so a short read shows up as a difference in the
// caller's comparison.
std::string read_whole(FatVolume& v, const Entry& e) {
  int file = open_file(v, e);
  std::string out(e.size(), '\0');
  bool error = false;
  std::size_t n =
      read_file(v, file, 0, reinterpret_cast<std::uint8_t*>(out.data()), out.size(), error);
  out.resize(n);
  close_file(v, file);
  return out;
}

struct Layout {
  const char* name;
  int bits;
  int kilobytes;
  int sectors_per_cluster;
  // What the mounted geometry must say, worked out from the volume itself and not passed to the
  // mount.
  FatType type;
};

// The number of clusters decides the type, so sizes and cluster sizes go together: 8000 KB in 4 KB
// clusters is about 2000 for FAT12, 20000 KB in single sectors about 40,000 for FAT16, and 300000
// KB in 4 KB clusters about 75,000 for FAT32.
const Layout layouts[] = {
    {"floppy_160k", 0, 160, 0, FatType::fat12},
    {"floppy_360k", 0, 360, 0, FatType::fat12},
    {"floppy_1440k", 0, 1440, 0, FatType::fat12},
    {"floppy_2880k", 0, 2880, 0, FatType::fat12},
    {"fat12_4k_clusters", 12, 8000, 8, FatType::fat12},
    {"fat16_1_sector_clusters", 16, 20000, 1, FatType::fat16},
    {"fat16_16_sector_clusters", 16, 65536, 16, FatType::fat16},
    {"fat32_1_sector_clusters", 32, 40000, 1, FatType::fat32},
    {"fat32_8_sector_clusters", 32, 300000, 8, FatType::fat32},
};

// Every kind of volume: mtools' files are read, ours are read back by mtools, fsck finds
// nothing.
TEST_F(ImageTest, FilesWrittenAndReadOnEveryLayout) {
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    std::string image = path(std::string(l.name) + ".img");
    fat_images::make_volume(image, l.bits, l.kilobytes, l.sectors_per_cluster);
    Place place{image};
    std::string theirs = content_of(5000, 1);
    fat_images::put_file(place, "CONFIG.SYS", theirs);
    fat_images::make_directory(place, "TARPIN");
    // More than 65,535 bytes, so file offsets need more than 16 bits, yet small enough for the 160
    // KB floppy.
    std::string ours = content_of(70000, 2);
    {
      auto v = mounted(image);
      ASSERT_TRUE(v);
      EXPECT_EQ(v->geometry.type, l.type);
      std::optional<Entry> config = find_entry(*v, root_directory(*v), "CONFIG.SYS");
      ASSERT_TRUE(config);
      EXPECT_EQ(read_whole(*v, *config), theirs);
      std::optional<Entry> sub = find_entry(*v, root_directory(*v), "TARPIN");
      ASSERT_TRUE(sub && sub->is_directory());
      Entry made;
      // Created in a subdirectory rather than the root, so the new entry goes into a directory
      // held in clusters on each of these types.
      ASSERT_EQ(create_entry(*v, directory_of(*v, *sub), "NEW.TXT", 0, made), Result::ok);
      int file = open_file(*v, made);
      write_whole(*v, file, ours);
      ASSERT_TRUE(close_file(*v, file));
      finish(*v);
    }
    // Read after finish() has committed and closed the image, since mtools sees just what is in
    // the file.
    EXPECT_EQ(fat_images::file_text(place, "TARPIN/NEW.TXT"), ours);
    EXPECT_EQ(fat_images::file_text(place, "CONFIG.SYS"), theirs);
    EXPECT_EQ(fat_images::fsck_problems(place), "");
  }
}

// DOS 1 wrote floppies without a parameter block: the media byte at the FAT's start tells the
// layout. mkfs.fat makes the same layouts with one; wiping it gives such a floppy, and putting it
// back lets mtools and fsck.fat judge what was written.
TEST_F(ImageTest, FloppiesWithoutParameterBlockKnownByTheirMediaByte) {
  // What mkfs.fat is told for each floppy. After the wipe the mount has to arrive at the same
  // values from the media byte.
  struct Row {
    int kilobytes;
    const char* media;
    int sectors_per_cluster;
    int root_entries;
  };
  for (Row row : {Row{160, "0xFE", 1, 64}, Row{180, "0xFC", 1, 64}, Row{320, "0xFF", 2, 112},
                  Row{360, "0xFD", 2, 112}}) {
    SCOPED_TRACE(row.kilobytes);
    std::string image = path("early.img");
    fat_images::shell("rm -f " + image + " && mkfs.fat -C -f 2 -R 1 -S 512 -F 12 -M " + row.media +
                      " -s " + std::to_string(row.sectors_per_cluster) + " -r " +
                      std::to_string(row.root_entries) + " " + image + " " +
                      std::to_string(row.kilobytes));
    Place place{image};
    fat_images::put_file(place, "CONFIG.SYS", "FILES=8\r\n");
    // Keeps the first sector before the wipe, so that the parameter block can be put back
    // unchanged.
    std::string boot = image + ".boot";
    fat_images::shell("dd if=" + image + " of=" + boot + " bs=512 count=1 status=none");
    // Clears bytes 11 to 61, the parameter block with its extension. The FAT in sector 1 stays as
    // it was, and its first byte is the media byte. notrunc keeps dd from cutting off the rest of
    // the image.
    fat_images::shell("dd if=/dev/zero of=" + image +
                      " bs=1 seek=11 count=51 conv=notrunc status=none");
    {
      auto v = mounted(image);
      ASSERT_TRUE(v);
      std::optional<Entry> config = find_entry(*v, root_directory(*v), "CONFIG.SYS");
      ASSERT_TRUE(config);
      EXPECT_EQ(read_whole(*v, *config), "FILES=8\r\n");
      Entry made;
      ASSERT_EQ(create_entry(*v, root_directory(*v), "NEW.TXT", 0, made), Result::ok);
      int file = open_file(*v, made);
      // If the layout were guessed wrongly, these clusters would land in other places than the
      // restored parameter block says, and the text or the fsck.fat check below would fail.
      write_whole(*v, file, content_of(3000, 9));
      ASSERT_TRUE(close_file(*v, file));
      finish(*v);
    }
    // Puts back the first sector alone; everything written since lies behind it and is kept.
    fat_images::shell("dd if=" + boot + " of=" + image + " conv=notrunc status=none");
    EXPECT_EQ(fat_images::file_text(place, "NEW.TXT"), content_of(3000, 9));
    EXPECT_EQ(fat_images::fsck_problems(place), "");
  }
}

TEST_F(ImageTest, HardDiskPartitionsFoundFirstOrByNumber) {
  std::string image = path("disk.img");
  // Start sector, sector count, type and FAT bits. The first partition is of type 83h and holds no
  // FAT volume, so partition 0 has to pass over it. The others follow without a gap: 10240 + 40960
  // = 51200.
  fat_images::make_disk(image, 80,
                        {{2048, 8192, "83", 0}, {10240, 40960, "6", 16}, {51200, 100000, "c", 32}});
  // The tools take the partition's place in bytes, hence its start and length in 512-byte sectors
  // times 512.
  Place second{image, 10240ull * 512, 40960ull * 512};
  Place third{image, 51200ull * 512, 100000ull * 512};
  fat_images::put_file(second, "WHO.TXT", "second");
  fat_images::put_file(third, "WHO.TXT", "third");
  struct Row {
    int partition;
    FatType type;
    const char* text;
  };
  // Partition 0 must give the first FAT partition, the same as number 2. The text in WHO.TXT shows
  // which volume was really opened.
  for (Row row : {Row{0, FatType::fat16, "second"}, Row{2, FatType::fat16, "second"},
                  Row{3, FatType::fat32, "third"}}) {
    auto v = mounted(image, row.partition);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->geometry.type, row.type);
    std::optional<Entry> who = find_entry(*v, root_directory(*v), "WHO.TXT");
    ASSERT_TRUE(who);
    EXPECT_EQ(read_whole(*v, *who), row.text);
    finish(*v);
  }
  {
    auto v = mounted(image, 3);
    Entry made;
    ASSERT_EQ(create_entry(*v, root_directory(*v), "OURS.TXT", 0, made), Result::ok);
    int file = open_file(*v, made);
    // Written to the last partition. Sectors counted from the start of the disk rather than from
    // the partition would miss it, so both FAT volumes are checked afterwards.
    write_whole(*v, file, content_of(100000, 3));
    close_file(*v, file);
    finish(*v);
  }
  EXPECT_EQ(fat_images::file_text(third, "OURS.TXT"), content_of(100000, 3));
  EXPECT_EQ(fat_images::fsck_problems(second), "");
  EXPECT_EQ(fat_images::fsck_problems(third), "");
}

// The whole image as a string, for comparing it before and after byte by byte.
std::string bytes_of(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Damage done by hand to images the tools made: `offset` gets `bytes`.
void overwrite(const std::string& image, std::uint64_t offset, const std::string& bytes) {
  // The shell's printf turns octal escapes into bytes. The rows write "\\377" in C++, which
  // reaches printf as \377 and becomes one byte; a zero byte could not be passed in an argument
  // directly.
  fat_images::shell("printf " + fat_images::quoted(bytes) +
                    " | dd of=" + fat_images::quoted(image) +
                    " bs=1 seek=" + std::to_string(offset) + " conv=notrunc status=none");
}

// Each image is spoiled in one way and must be refused with a message that says what was found,
// without a byte of it changed.
TEST_F(ImageTest, UnusableImagesRefusedWithWhatTheyHold) {
  struct Row {
    const char* name;
    std::function<void(const std::string&)> make;
    int partition;
    const char* problem_part;
  };
  // Most rows start from this sound floppy, so the patch that follows is the sole reason for the
  // refusal. The rows hold it by reference and are used while it is in scope.
  auto floppy = [](const std::string& p) { fat_images::make_volume(p, 0, 1440); };
  std::vector<Row> rows = {
      {"gpt",
       [](const std::string& p) {
         fat_images::make_disk(p, 20, {{2048, 20000, "", 16}}, true);
       },
       0, "GPT"},
      {"ntfs",
       [&](const std::string& p) {
         floppy(p);
         // Offset 3 of the boot sector holds an eight-byte name, padded with blanks, by which
         // these file systems are told apart.
         overwrite(p, 3, "NTFS    ");
       },
       0, "NTFS"},
      {"exfat",
       [&](const std::string& p) {
         floppy(p);
         overwrite(p, 3, "EXFAT   ");
       },
       0, "exFAT"},
      {"no_sector_size",
       [&](const std::string& p) {
         floppy(p);
         // Offset 11 holds the bytes per sector, here set to 0, which later arithmetic could not
         // divide by.
         overwrite(p, 11, "\\000\\000");
       },
       0, "damaged boot sector"},
      {"cluster_size_3",
       [&](const std::string& p) {
         floppy(p);
         // Offset 13 holds the sectors per cluster, which must be a power of two; 3 is not.
         overwrite(p, 13, "\\003");
       },
       0, "damaged boot sector"},
      {"larger_than_image",
       [&](const std::string& p) {
         floppy(p);
         // Offset 19 holds the 16-bit sector count. It now says 65,535, while the floppy has 2880.
         overwrite(p, 19, "\\377\\377");
       },
       0, "holds only"},
      {"one_sector_short",
       [&](const std::string& p) {
         floppy(p);
         // The smallest shortfall there can be: the boot sector says 2880 sectors and the file has
         // 2879.
         fat_images::shell("truncate -s -512 " + fat_images::quoted(p));
       },
       0, "holds only"},
      {"partition_one_sector_short",
       [](const std::string& p) {
         fat_images::make_disk(p, 30, {{2048, 40960, "6", 16}});
         // Cuts the file one sector before the partition's end, so the partition table and the
         // boot sector still agree with each other but not with the file.
         fat_images::shell("truncate -s " + std::to_string((2048 + 40960 - 1) * 512) + " " +
                           fat_images::quoted(p));
       },
       0, "holds only"},
      {"boot_sector_larger_than_its_partition",
       [](const std::string& p) {
         fat_images::make_disk(p, 30, {{2048, 40960, "6", 16}, {43008, 8192, "83", 0}});
         // The partition table starts at offset 446, and a sector count is at offset 12 of its
         // entry. FFh 9Fh 00h 00h is 40959, one less than the 40960 in the boot sector. The
         // partition behind it keeps the file itself long enough, so the partition's end must be
         // what is checked.
         overwrite(p, 446 + 12, "\\377\\237\\000\\000");  // 40959 sectors
       },
       1, "holds only"},
      {"fat_without_media_byte",
       [&](const std::string& p) {
         floppy(p);
         // The FAT's first byte is the media byte. The floppy's FAT has nine sectors, so the
         // second copy starts nine sectors further on; both are cleared, and the copies still
         // agree.
         overwrite(p, 512, "\\000");
         overwrite(p, 512 + 9 * 512, "\\000");
       },
       0, "damaged FAT"},
      {"linux_partition_only",
       [](const std::string& p) {
         fat_images::make_disk(p, 10, {{2048, 8192, "83", 0}});
       },
       0, "partition 1 is type 83h"},
      {"chosen_partition_empty",
       [](const std::string& p) {
         fat_images::make_disk(p, 30, {{2048, 40960, "6", 16}});
       },
       2, "partition 2 is an empty entry"},
      {"text_file",
       [](const std::string& p) {
         fat_images::shell("yes DEVICE | head -c 100000 > " + fat_images::quoted(p));
       },
       0, "neither a FAT boot sector nor a partition table"},
      {"tiny_file",
       [](const std::string& p) { fat_images::shell("printf abc > " + fat_images::quoted(p)); }, 0,
       "too small"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string image = path(std::string(row.name) + ".img");
    row.make(image);
    // Taken after the row has damaged the image, so that the comparison below covers the mount
    // alone.
    const std::string before = bytes_of(image);
    MountResult r = mount_image(image, row.partition, false);
    EXPECT_FALSE(r.volume);
    EXPECT_NE(r.problem.find(row.problem_part), std::string::npos) << r.problem;
    // in_use is for images locked by someone else; a damaged or foreign image must not be reported
    // that way.
    EXPECT_FALSE(r.in_use);
    // Compared inside EXPECT_TRUE, so a failure does not print two whole images.
    EXPECT_TRUE(bytes_of(image) == before);
  }
}

// The FAT copies are compared before the first write, not at mount: copies that differ beyond
// what a killed run leaves let the volume be read, and nothing is written to it.
TEST_F(ImageTest, FatCopiesThatDifferAreReadButNotWritten) {
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "copies differ" : "copies agree");
    std::string image = path(damaged ? "differ.img" : "agree.img");
    fat_images::make_volume(image, 0, 1440);
    Place place{image};
    fat_images::put_file(place, "CONFIG.SYS", "old");
    // Cluster 100's entry in the second copy links to cluster 255, which that copy holds free.
    if (damaged) overwrite(image, 512 + 9 * 512 + 150, "\\377");
    // Taken after the damage, so the last comparison shows whether the commit wrote anything.
    const std::string before = bytes_of(image);
    auto v = mounted(image);
    ASSERT_TRUE(v);
    std::optional<Entry> e = find_entry(*v, root_directory(*v), "CONFIG.SYS");
    ASSERT_TRUE(e);
    EXPECT_EQ(compare_fat_copies(*v).find("copies differ") != std::string::npos, damaged)
        << compare_fat_copies(*v);
    // The change is accepted in both rounds; the refusal comes from the commit that would have to
    // write it.
    ASSERT_EQ(set_attributes(*v, *e, entry_attribute::hidden), Result::ok);
    EXPECT_EQ(commit(*v), !damaged);
    unmount(*v);
    // Equal to the earlier bytes exactly when the copies differ. In the other round the new
    // attribute must have reached the image.
    EXPECT_EQ(bytes_of(image) == before, damaged);
  }
}

// The copies are compared a stretch at a time, to their ends: a FAT32 copy of several stretches
// whose difference lies in its first stretch or far into it is judged as a whole.
TEST_F(ImageTest, FatCopiesAreComparedToTheirEnds) {
  struct Row {
    const char* what;
    // Mapped to a cluster number below: 0.0 would give cluster 2 and 1.0 gives cluster_count + 1,
    // the last one.
    double place;       // of the changed entry, as a part of the cluster count
    bool link_to_free;  // else the end-of-chain mark that a killed run leaves
    bool damaged;
  };
  const Row rows[] = {
      {"a link to a free cluster in the first stretch", 0.001, true, true},
      {"a link to a free cluster far into the copy", 0.9, true, true},
      {"a lost cluster far into the copy, as a killed run leaves it", 0.9, false, false},
      {"a lost cluster in the copy's last entry", 1.0, false, false},
  };
  const std::string pristine = path("pristine.img");
  fat_images::shell("mkfs.fat -F 32 -s 1 -C " + fat_images::quoted(pristine) + " 40000 >/dev/null");
  Geometry g;
  {
    auto v = mounted(pristine);
    ASSERT_TRUE(v);
    // Copied out, as the offsets of the changed entries are worked out after this mount has ended.
    g = v->geometry;
    unmount(*v);
  }
  // Three stretches of 64 KB hold 49,152 entries of four bytes. With fewer clusters, a place of
  // 0.9 might not lie far enough into the copy to test anything.
  ASSERT_GT(std::uint64_t{g.cluster_count} * 4, 3u * 64 * 1024) << "the FAT spans few stretches";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string image = path("case.img");
    fs::copy_file(pristine, image, fs::copy_options::overwrite_existing);
    const std::uint32_t cluster = 2 + static_cast<std::uint32_t>(row.place * (g.cluster_count - 1));
    // The cluster before the changed one is free on this empty volume, so the link leads to a free
    // cluster. An end mark instead makes a one-cluster chain that no file owns.
    const std::uint32_t value = row.link_to_free ? cluster - 1 : 0x0FFFFFFF;
    // Skips the reserved sectors and one whole FAT, which leads to the second copy; the first
    // stays as mkfs.fat made it.
    const std::uint64_t at =
        (std::uint64_t{g.reserved_sectors} + g.fat_sectors) * g.bytes_per_sector +
        4 * std::uint64_t{cluster};
    {
      // Opened for both reading and writing, which keeps the existing content; output alone would
      // empty the image.
      std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(at));
      const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                             static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
      f.write(bytes, 4);
    }
    auto v = mounted(image);
    ASSERT_TRUE(v);
    const std::string problem = compare_fat_copies(*v);
    EXPECT_EQ(problem.find("copies differ") != std::string::npos, row.damaged) << problem;
    if (!row.damaged) {
      EXPECT_EQ(problem, "");
      // A harmless difference is not reported as a problem, but the FAT sector that holds the
      // entry must be noted as stale.
      EXPECT_EQ(v->stale_copies.count(entry_first_sector(g, cluster)), 1u);
    }
    unmount(*v);
  }
}

// The FAT is read as its entries are wanted; a commit that changes no entry still writes the
// free count that the whole FAT gives, on a volume with one FAT copy as on one with two.
TEST_F(ImageTest, ACommitOfTheDirectoryAloneKeepsTheFreeCount) {
  for (int copies : {1, 2}) {
    SCOPED_TRACE(std::to_string(copies) + " FAT copies");
    std::string image = path("fat32_" + std::to_string(copies) + ".img");
    fat_images::shell("mkfs.fat -F 32 -f " + std::to_string(copies) + " -C " +
                      fat_images::quoted(image) + " 40000 >/dev/null");
    Place place{image};
    fat_images::put_file(place, "CONFIG.SYS", "old");
    auto v = mounted(image);
    std::optional<Entry> e = find_entry(*v, root_directory(*v), "CONFIG.SYS");
    ASSERT_TRUE(e);
    // The new name has the same length in the directory and needs no cluster, so this commit has
    // no changed FAT entry.
    ASSERT_EQ(rename_entry(*v, *e, root_directory(*v), "CONFIG.OLD"), Result::ok);
    ASSERT_TRUE(commit(*v));
    unmount(*v);
    // fsck.fat also compares the stored free count with the FAT, so a count taken from the few
    // entries read so far would be reported.
    EXPECT_EQ(fat_images::fsck_problems(place), "");
  }
}

// Another program's POSIX lock on one byte, as QEMU takes them: a process that holds it until it
// is killed.
pid_t hold_lock(const std::string& image) {
  // The holder's output goes through this pipe, so that the parent can wait until the lock is
  // really held.
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  // The child becomes a Python process that locks the byte at offset 100, prints a word and sleeps
  // for a minute. The caller kills it and waits for it.
  pid_t holder = ::fork();
  if (holder == 0) {
    ::dup2(ready[1], 1);
    ::execlp("python3", "python3", "-c",
             "import fcntl,sys,time\nf=open(sys.argv[1],'rb')\n"
             "fcntl.lockf(f, fcntl.LOCK_SH, 1, 100)\nprint('locked',flush=True)\ntime.sleep(60)",
             image.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(ready[1]);
  char answer[8] = {};
  // Waits for that word. The parent has closed its own writing end by now, so a holder that dies
  // early ends the read with 0 instead of leaving it waiting.
  ssize_t n = ::read(ready[0], answer, sizeof answer);
  ::close(ready[0]);
  EXPECT_GT(n, 0) << "the lock holder did not start";
  return holder;
}

TEST_F(ImageTest, ImageLockedElsewhereIsRefused) {
  std::string image = path("floppy.img");
  fat_images::make_volume(image, 0, 1440);
  pid_t holder = hold_lock(image);
  // Refused for writing, and for reading only (a write-protected drive) too.
  for (bool read_only : {false, true}) {
    MountResult r = mount_image(image, 0, read_only);
    EXPECT_FALSE(r.volume);
    // in_use sets this refusal apart from that of an image that cannot be used at all.
    EXPECT_TRUE(r.in_use);
    EXPECT_NE(r.problem.find("in use"), std::string::npos) << r.problem;
  }
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);

  // Two mounts of one image: the second is refused while the first holds it.
  auto first = mounted(image);
  // Both mounts belong to one process, where plain POSIX record locks do not conflict, so the
  // refusal cannot rest on such a lock alone.
  MountResult second = mount_image(image, 0, false);
  EXPECT_FALSE(second.volume);
  EXPECT_TRUE(second.in_use);
  // Closing the first mount must give the image free again, which the third mount shows.
  finish(*first);
  auto again = mounted(image);
  EXPECT_TRUE(again);
}

TEST_F(ImageTest, AnImageWeMayNotWriteIsMountedReadOnly) {
  std::string image = path("floppy.img");
  fat_images::make_volume(image, 0, 1440);
  MountResult asked = mount_image(image, 0, true);
  ASSERT_TRUE(asked.volume);
  EXPECT_TRUE(asked.volume->read_only);
  Entry e;
  EXPECT_NE(create_entry(*asked.volume, root_directory(*asked.volume), "NEW.TXT", 0, e),
            Result::ok);
  // With nothing changed, the commit inside finish() must succeed on a read-only volume too.
  finish(*asked.volume);
  EXPECT_EQ(fat_images::names({image}, ""), std::vector<std::string>{});
  // Takes the write permission away. The mount below asks for writing and must come back read-only
  // rather than fail.
  fs::permissions(image, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  MountResult r = mount_image(image, 0, false);
  ASSERT_TRUE(r.volume) << r.problem;
  EXPECT_TRUE(r.volume->read_only);
}

TEST_F(ImageTest, AttributesAreTheEntrysByte) {
  std::string image = path("floppy.img");
  fat_images::make_volume(image, 0, 1440);
  Place place{image};
  fat_images::put_file(place, "CONFIG.TRP", "old");
  fat_images::change_attributes(place, "CONFIG.TRP", "+r +h +s");
  auto v = mounted(image);
  std::optional<Entry> e = find_entry(*v, root_directory(*v), "CONFIG.TRP");
  ASSERT_TRUE(e);
  // The archive bit was not asked for above; it comes from mtools writing the file.
  EXPECT_EQ(e->attributes(), entry_attribute::read_only | entry_attribute::hidden |
                                 entry_attribute::system | entry_attribute::archive);
  // Replaces the attributes as a whole rather than adding to them: read-only, system and archive
  // are gone afterwards, and just H is listed.
  ASSERT_EQ(set_attributes(*v, *e, entry_attribute::hidden), Result::ok);
  finish(*v);
  EXPECT_EQ(fat_images::attribute_letters(place, "CONFIG.TRP"), "H");
  EXPECT_EQ(fat_images::fsck_problems(place), "");
}

TEST_F(ImageTest, EraseTakesTheLongNameAlong) {
  std::string image = path("floppy.img");
  fat_images::make_volume(image, 0, 1440);
  Place place{image};
  fat_images::put_file(place, "a rather long file name.txt", content_of(3000, 4));
  fat_images::put_file(place, "KEEP.TXT", "keep");
  auto v = mounted(image);
  // The short name that mtools made from the long one: blanks dropped, the first six letters, then
  // ~1. The long name is kept in extra directory entries in front of this one.
  std::optional<Entry> e = find_entry(*v, root_directory(*v), "ARATHE~1.TXT");
  ASSERT_TRUE(e);
  ASSERT_EQ(erase_entry(*v, *e), Result::ok);
  EXPECT_FALSE(find_entry(*v, root_directory(*v), "ARATHE~1.TXT"));
  finish(*v);
  EXPECT_EQ(fat_images::names(place, ""), std::vector<std::string>{"KEEP.TXT"});
  // Long-name entries left without their short entry would be reported here, as would the file's
  // clusters if they were not freed.
  EXPECT_EQ(fat_images::fsck_problems(place), "");
}

TEST_F(ImageTest, RenameInPlaceAndAcrossDirectories) {
  std::string image = path("fat16.img");
  fat_images::make_volume(image, 16, 20000, 4);
  Place place{image};
  fat_images::put_file(place, "config.sys", "old config");
  fat_images::put_file(place, "Long Named Driver.sys", "driver");
  fat_images::make_directory(place, "SUB");
  auto v = mounted(image);
  std::uint32_t root = root_directory(*v);
  std::optional<Entry> config = find_entry(*v, root, "CONFIG.SYS");
  ASSERT_TRUE(config);
  // A rename within one directory: the content must stay reachable under the new name.
  ASSERT_EQ(rename_entry(*v, *config, root, "CONFIG.TRP"), Result::ok);
  std::optional<Entry> driver = find_entry(*v, root, "LONGNA~1.SYS");
  std::optional<Entry> sub = find_entry(*v, root, "SUB");
  ASSERT_TRUE(driver && sub);
  // A move to another directory. The entry has to vanish from the root together with its long
  // name, while the clusters stay where they are.
  ASSERT_EQ(rename_entry(*v, *driver, directory_of(*v, *sub), "TARPIN.SYS"), Result::ok);
  finish(*v);
  EXPECT_EQ(fat_images::names(place, ""), (std::vector<std::string>{"CONFIG.TRP", "SUB/"}));
  EXPECT_EQ(fat_images::file_text(place, "CONFIG.TRP"), "old config");
  EXPECT_EQ(fat_images::file_text(place, "SUB/TARPIN.SYS"), "driver");
  EXPECT_EQ(fat_images::fsck_problems(place), "");
}

TEST_F(ImageTest, DirectoriesGrowAndTheFixedRootFills) {
  std::string image = path("floppy.img");
  fat_images::make_volume(image, 0, 1440);
  Place place{image};
  fat_images::make_directory(place, "MANY");
  auto v = mounted(image);
  std::uint32_t root = root_directory(*v);
  std::uint32_t many = directory_of(*v, *find_entry(*v, root, "MANY"));
  // A 512-byte cluster holds 16 entries: 40 files need three clusters. (The names are built with
  // append: GCC 12 at -O3 warns with -Wrestrict about "literal" + std::string.)
  for (int i = 0; i < 40; ++i) {
    Entry e;
    ASSERT_EQ(
        create_entry(*v, many, std::string(1, 'F').append(std::to_string(i)).append(".TXT"), 0, e),
        Result::ok);
  }
  // The floppy's root has 224 entries; MANY takes one.
  Result last = Result::ok;
  int made = 0;
  // The bound of 300 ends the loop if a full root is never reported; the checks below then fail
  // instead of the test running on.
  for (int i = 0; i < 300 && last == Result::ok; ++i) {
    Entry e;
    last = create_entry(*v, root, std::string(1, 'R').append(std::to_string(i)), 0, e);
    if (last == Result::ok) ++made;
  }
  EXPECT_EQ(last, Result::directory_full);
  EXPECT_EQ(made, 223);
  finish(*v);
  // The directory also holds its . and .. entries, which the listing leaves out: 42 entries in
  // all, in three clusters with room for 48.
  EXPECT_EQ(fat_images::names(place, "MANY").size(), 40u);
  EXPECT_EQ(fat_images::names(place, "").size(), 224u);
  EXPECT_EQ(fat_images::fsck_problems(place), "");
}

TEST_F(ImageTest, FullVolumeGivesAShortWrite) {
  std::string image = path("floppy.img");
  fat_images::make_volume(image, 0, 360);
  Place place{image};
  auto v = mounted(image);
  // Measured before the file is created. The floppy's root is a fixed area, so the new entry takes
  // no cluster and all of this room is left for data.
  std::uint32_t room = free_cluster_count(*v) * v->geometry.cluster_bytes();
  Entry e;
  ASSERT_EQ(create_entry(*v, root_directory(*v), "BIG.DAT", 0, e), Result::ok);
  int file = open_file(*v, e);
  std::string content = content_of(room + 1000, 5);
  std::size_t written = 0;
  // Set to a full piece so that the loop starts. The first write that takes fewer bytes ends it.
  std::size_t last = 128;
  while (last == 128 && written < content.size()) {
    bool error = false;
    last = write_file(*v, file, static_cast<std::uint32_t>(written),
                      reinterpret_cast<const std::uint8_t*>(content.data() + written), 128, error);
    written += last;
  }
  // The room is a whole number of 512-byte sectors, so pieces of 128 fill it exactly and the write
  // after that takes nothing.
  EXPECT_EQ(written, room);
  close_file(*v, file);
  finish(*v);
  EXPECT_EQ(fat_images::file_text(place, "BIG.DAT"), content.substr(0, room));
  EXPECT_EQ(fat_images::fsck_problems(place), "");
}

TEST_F(ImageTest, EmptyingAndShorteningFreeTheClusters) {
  std::string image = path("fat12.img");
  fat_images::make_volume(image, 12, 2000, 2);
  Place place{image};
  fat_images::put_file(place, "TMPCFG.$$$", content_of(20000, 6));
  fat_images::put_file(place, "CUT.TXT", content_of(20000, 7));
  auto v = mounted(image);
  std::uint32_t free_before = free_cluster_count(*v);
  std::optional<Entry> tmp = find_entry(*v, root_directory(*v), "TMPCFG.$$$");
  ASSERT_TRUE(tmp);
  ASSERT_EQ(empty_file(*v, *tmp, 0), Result::ok);
  std::optional<Entry> cut = find_entry(*v, root_directory(*v), "CUT.TXT");
  int file = open_file(*v, *cut);
  ASSERT_TRUE(set_file_end(*v, file, 1500));
  close_file(*v, file);
  // Clusters have 1024 bytes, so 20000 bytes take 20. Emptying the first file frees all 20; the
  // second keeps two for its 1500 bytes and frees 18. The count is right before anything is
  // committed.
  EXPECT_EQ(free_cluster_count(*v), free_before + 20 + 18);
  finish(*v);
  EXPECT_EQ(fat_images::file_text(place, "TMPCFG.$$$"), "");
  EXPECT_EQ(fat_images::file_text(place, "CUT.TXT"), content_of(20000, 7).substr(0, 1500));
  EXPECT_EQ(fat_images::fsck_problems(place), "");
}

// The rewrite's steps in a child that is killed at a random moment: the volume stays sound
// and the three names stand as one of the rewrite's states.
TEST_F(ImageTest, KilledRewriteLeavesASoundVolume) {
  // About 147 clusters of 2048 bytes, which gives the rewrite some length for the kill to fall
  // into.
  std::string old_config = content_of(300000, 8);
  // Differs from the old text by its first line, so the checks at the end can tell the old file,
  // the new one and a partly written one apart.
  std::string new_config = "Device=C:\\TARPIN\\TARPIN.SYS \r\n" + old_config;
  // A fixed seed repeats the same delays in each run; where in the rewrite the kill lands still
  // depends on the machine.
  std::mt19937 random(12345);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::string image = path("fat16.img");
    fat_images::make_volume(image, 16, 20000, 4);
    Place place{image};
    fat_images::put_file(place, "CONFIG.SYS", old_config);
    fat_images::put_file(place, "CONFIG.TRP", "older backup");
    fat_images::put_file(place, "TMPCFG.$$$", "left by an earlier run");
    // The child mounts the image itself, so the mount dies with it. It leaves through _exit in
    // each case, as returning would run the rest of the test and the fixture's clean-up a second
    // time.
    pid_t child = ::fork();
    if (child == 0) {
      MountResult r = mount_image(image, 0, false);
      if (!r.volume) ::_exit(3);
      FatVolume& v = *r.volume;
      std::uint32_t root = root_directory(v);
      std::optional<Entry> tmp = find_entry(v, root, "TMPCFG.$$$");
      // The emptied file is committed before new text goes in, which makes the empty temporary
      // file a state of its own.
      if (!tmp || empty_file(v, *tmp, 0) != Result::ok || !commit(v)) ::_exit(4);
      int file = open_file(v, *tmp);
      for (std::size_t at = 0; at < new_config.size(); at += 128) {
        bool error = false;
        std::size_t n = std::min<std::size_t>(128, new_config.size() - at);
        write_file(v, file, static_cast<std::uint32_t>(at),
                   reinterpret_cast<const std::uint8_t*>(new_config.data() + at), n, error);
      }
      close_file(v, file);
      // From here the whole new text is in the image under the temporary name. The old names may
      // be touched just after this, or a kill could leave neither text complete.
      commit(v);
      std::optional<Entry> trp = find_entry(v, root, "CONFIG.TRP");
      // The older backup goes first, so that its name is free for the rename of CONFIG.SYS.
      if (trp) erase_entry(v, *trp);
      commit(v);
      // Between this commit and the next one there is no CONFIG.SYS; the old text is CONFIG.TRP
      // and the new one is still TMPCFG.$$$.
      rename_entry(v, *find_entry(v, root, "CONFIG.SYS"), root, "CONFIG.TRP");
      commit(v);
      rename_entry(v, *find_entry(v, root, "TMPCFG.$$$"), root, "CONFIG.SYS");
      commit(v);
      unmount(v);
      ::_exit(0);
    }
    // Up to 60 milliseconds, so over the rounds the kill may come before the mount, during the
    // rewrite or after the child has ended.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The helper may still be finishing a group; its lock tells when it is done.
    for (int i = 0; i < 200; ++i) {
      // Tried up to 200 times with 10 milliseconds between, about two seconds, after which the
      // checks go ahead in any case. It mounts read-only, so that waiting changes nothing in the
      // image.
      MountResult probe = mount_image(image, 0, true);
      if (probe.volume) {
        unmount(*probe.volume);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(fat_images::fsck_problems(place, fat_images::Allowed::kill_leftovers), "");
    // Tells a missing file from an empty one, as both give an empty text.
    bool has_config = false;
    bool has_tmp = false;
    bool has_trp = false;
    std::string config = fat_images::file_text(place, "CONFIG.SYS", &has_config);
    std::string tmp = fat_images::file_text(place, "TMPCFG.$$$", &has_tmp);
    std::string trp = fat_images::file_text(place, "CONFIG.TRP", &has_trp);
    if (has_config && config == new_config) {
      // The last rename turns the temporary file into CONFIG.SYS, so the new text there and the
      // temporary name must not be seen together.
      EXPECT_FALSE(has_tmp);  // finished
      EXPECT_EQ(trp, old_config);
    } else if (has_config) {
      // The first rename has not happened yet. The backup is either still the older one or already
      // erased.
      EXPECT_EQ(config, old_config);
      EXPECT_TRUE(!has_trp || trp == "older backup");
      // The temporary file: the old one, emptied, or complete.
      EXPECT_TRUE(!has_tmp || tmp == "left by an earlier run" || tmp.empty() || tmp == new_config)
          << tmp.size();
    } else {
      EXPECT_EQ(trp, old_config);  // between the two renames
      EXPECT_EQ(tmp, new_config);
    }
  }
}

}  // namespace
}  // namespace emulator::fat
