// The rewrite of CONFIG.SYS stopped after each one of its sector writes in turn, on FAT12, FAT16
// and FAT32: fsck.fat and mtools judge what the image holds, and the volume takes a new file
// afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "emulator/drives/fat/fat_commit.h"
#include "emulator/drives/fat/fat_directory.h"
#include "emulator/drives/fat/fat_file.h"
#include "emulator/drives/fat/fat_mount.h"
#include "fat_images.h"

namespace emulator::fat {
namespace {

namespace fs = std::filesystem;
using fat_images::Allowed;
using fat_images::Place;

const std::string old_config = std::string(2500, 'o') + "\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n";
const std::string new_config = "Device=C:\\TARPIN\\TARPIN.SYS \r\n" + old_config;
const std::string older_backup = "older backup";
const std::string stale_temporary = "left by an earlier run";

// The installer's requests on the drive, each committed as DOS commits it: TMPCFG.$$$ emptied
// and written, CONFIG.TRP erased, CONFIG.SYS renamed CONFIG.TRP, TMPCFG.$$$ renamed CONFIG.SYS.
bool rewrite(FatVolume& v) {
  std::uint32_t root = root_directory(v);
  std::optional<Entry> tmp = find_entry(v, root, "TMPCFG.$$$");
  if (!tmp || empty_file(v, *tmp, 0) != Result::ok || !commit(v)) return false;
  int file = open_file(v, *tmp);
  for (std::size_t at = 0; at < new_config.size(); at += 128) {
    bool error = false;
    std::size_t n = std::min<std::size_t>(128, new_config.size() - at);
    if (write_file(v, file, static_cast<std::uint32_t>(at),
                   reinterpret_cast<const std::uint8_t*>(new_config.data() + at), n, error) != n) {
      return false;
    }
  }
  if (!close_file(v, file) || !commit(v)) return false;
  std::optional<Entry> trp = find_entry(v, root, "CONFIG.TRP");
  if (!trp || erase_entry(v, *trp) != Result::ok || !commit(v)) return false;
  std::optional<Entry> config = find_entry(v, root, "CONFIG.SYS");
  if (!config || rename_entry(v, *config, root, "CONFIG.TRP") != Result::ok || !commit(v)) {
    return false;
  }
  tmp = find_entry(v, root, "TMPCFG.$$$");
  return tmp && rename_entry(v, *tmp, root, "CONFIG.SYS") == Result::ok && commit(v);
}

long sector_writes = 0;
long stop_after = 0;

void count_and_maybe_stop() {
  if (++sector_writes == stop_after) ::raise(SIGKILL);
}

// Runs `requests` in a child stopped after its `k`-th sector write (never, for 0). The number
// of sector writes the child made in all, when it ran to its end; -1 when it was killed.
long run_in_child(const std::string& image, long k, bool (*requests)(FatVolume&)) {
  int counted[2];
  if (::pipe(counted) != 0) return -2;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(counted[0]);
    sector_writes = 0;
    stop_after = k;
    after_sector_write = count_and_maybe_stop;
    MountResult r = mount_image(image, 0, false);
    if (!r.volume || !requests(*r.volume)) ::_exit(3);
    unmount(*r.volume);
    (void)!::write(counted[1], &sector_writes, sizeof sector_writes);
    ::_exit(0);
  }
  ::close(counted[1]);
  long total = -1;
  bool got = ::read(counted[0], &total, sizeof total) == sizeof total;
  ::close(counted[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && got) << status;
  return total;
}

// What the three names hold must be one of the rewrite's states; empty when it is, else what
// is wrong.
std::string state_problem(const Place& place) {
  bool has_config = false;
  bool has_tmp = false;
  bool has_trp = false;
  std::string config = fat_images::file_text(place, "CONFIG.SYS", &has_config);
  std::string tmp = fat_images::file_text(place, "TMPCFG.$$$", &has_tmp);
  std::string trp = fat_images::file_text(place, "CONFIG.TRP", &has_trp);
  auto is = [](bool has, const std::string& text, const std::string& wanted) {
    return has && text == wanted;
  };
  const bool tmp_before =
      is(has_tmp, tmp, stale_temporary) || is(has_tmp, tmp, "") || is(has_tmp, tmp, new_config);
  if (is(has_config, config, old_config)) {
    // Before the renames: the backup is the older one or already erased.
    if ((!has_trp || trp == older_backup) && tmp_before) return "";
    return "CONFIG.SYS is the old one, but CONFIG.TRP or TMPCFG.$$$ is no state of the rewrite";
  }
  if (!has_config && is(has_trp, trp, old_config) && is(has_tmp, tmp, new_config)) return "";
  if (is(has_config, config, new_config) && !has_tmp && is(has_trp, trp, old_config)) return "";
  return "no state of the rewrite: CONFIG.SYS " + std::to_string(config.size()) + " bytes (" +
         (has_config ? "there" : "missing") + "), TMPCFG.$$$ " + std::to_string(tmp.size()) +
         " bytes (" + (has_tmp ? "there" : "missing") + "), CONFIG.TRP " +
         std::to_string(trp.size()) + " bytes (" + (has_trp ? "there" : "missing") + ")";
}

// Whether every FAT copy in the image holds the bytes of copy 0.
bool fat_copies_equal(const FatVolume& v) {
  const Geometry& g = v.geometry;
  const std::size_t bytes = std::size_t{g.fat_sectors} * g.bytes_per_sector;
  std::vector<std::uint8_t> first(bytes);
  std::vector<std::uint8_t> other(bytes);
  auto copy_at = [&](std::uint32_t copy) {
    return static_cast<off_t>(v.offset + std::uint64_t{g.reserved_sectors + copy * g.fat_sectors} *
                                             g.bytes_per_sector);
  };
  if (::pread(v.fd, first.data(), bytes, copy_at(0)) != static_cast<ssize_t>(bytes)) return false;
  for (std::uint32_t copy = 1; copy < g.fat_count; ++copy) {
    if (::pread(v.fd, other.data(), bytes, copy_at(copy)) != static_cast<ssize_t>(bytes) ||
        other != first) {
      return false;
    }
  }
  return true;
}

// After a kill, quorvel mounts the volume, makes an empty file (a request that changes no FAT
// entry) and writes another. The first request already gives the other FAT copies what the kill
// left them lacking. `copies_differed` tells whether the kill left them apart.
void volume_takes_a_new_file(const std::string& image, bool& copies_differed) {
  MountResult r = mount_image(image, 0, false);
  ASSERT_TRUE(r.volume) << r.problem;
  FatVolume& v = *r.volume;
  copies_differed = !fat_copies_equal(v);
  Entry empty;
  ASSERT_EQ(create_entry(v, root_directory(v), "EMPTY.TXT", 0, empty), Result::ok);
  ASSERT_TRUE(commit(v));
  EXPECT_TRUE(fat_copies_equal(v));
  Entry made;
  ASSERT_EQ(create_entry(v, root_directory(v), "AFTER.TXT", 0, made), Result::ok);
  int file = open_file(v, made);
  bool error = false;
  ASSERT_EQ(write_file(v, file, 0, reinterpret_cast<const std::uint8_t*>("after"), 5, error), 5u);
  ASSERT_TRUE(close_file(v, file));
  ASSERT_TRUE(commit(v));
  unmount(v);
}

struct Layout {
  const char* name;
  int bits;
  int kilobytes;
  int sectors_per_cluster;
  // FAT32's extended flags: 0x81 is mirroring off with FAT 2 active, which DOS alone follows.
  int extended_flags = 0;
};

// Sets FAT32's extended flags in the boot sector and in its backup (sector 6, where mkfs.fat puts
// it), which fsck.fat compares.
void set_extended_flags(const std::string& image, int flags) {
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  const char bytes[2] = {static_cast<char>(flags & 0xFF), static_cast<char>(flags >> 8)};
  for (std::streamoff sector : {0, 6}) {
    f.seekp(sector * 512 + 40);
    f.write(bytes, 2);
  }
}

// What fsck.fat -a makes of the image, on a copy of it: still a state of the rewrite, or what
// it cut.
std::string state_after_automatic_mend(const std::string& image) {
  const std::string mended = image + ".mended";
  fat_images::shell("cp " + fat_images::quoted(image) + " " + fat_images::quoted(mended) +
                    " && fsck.fat -a " + fat_images::quoted(mended));
  std::string problem = state_problem(Place{mended});
  fs::remove(mended);
  return problem;
}

const Layout layouts[] = {Layout{"fat12", 12, 1440, 1}, Layout{"fat16", 16, 20000, 4},
                          Layout{"fat32", 32, 40000, 1},
                          Layout{"fat32_fat2_unmirrored", 32, 40000, 1, 0x81}};

void copy_image(const std::string& from, const std::string& to) {
  fat_images::shell("cp --sparse=always " + fat_images::quoted(from) + " " +
                    fat_images::quoted(to));
}

fs::path fresh_directory(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("quorvel-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The rewrite with the FAT changes written ahead of their commits, and the cache's data written
// early, as a large file's are.
bool rewrite_taking_ahead(FatVolume& v) {
  v.changes_limit = 1;
  v.cache_limit = 2;
  return rewrite(v);
}

// Kills `requests` after each of its sector writes in turn, on each layout.
void kill_after_each_write(const std::string& name, bool (*requests)(FatVolume&)) {
  const fs::path dir = fresh_directory(name);
  for (Layout l : layouts) {
    SCOPED_TRACE(l.name);
    const std::string base = (dir / (std::string(l.name) + ".base")).string();
    fat_images::make_volume(base, l.bits, l.kilobytes, l.sectors_per_cluster);
    Place base_place{base};
    fat_images::put_file(base_place, "CONFIG.SYS", old_config);
    fat_images::put_file(base_place, "CONFIG.TRP", older_backup);
    fat_images::put_file(base_place, "TMPCFG.$$$", stale_temporary);
    // Once mtools has written every copy: with mirroring off it writes the active one alone.
    if (l.extended_flags != 0) set_extended_flags(base, l.extended_flags);

    const std::string image = (dir / (std::string(l.name) + ".img")).string();
    Place place{image};
    auto fresh_copy = [&] { copy_image(base, image); };
    fresh_copy();
    const long total = run_in_child(image, 0, requests);
    ASSERT_GT(total, 10);
    EXPECT_EQ(fat_images::fsck_problems(place), "");  // a whole rewrite leaves nothing to mend
    EXPECT_EQ(state_problem(place), "");
    EXPECT_EQ(fat_images::file_text(place, "CONFIG.SYS"), new_config);

    int kills_between_copies = 0;
    for (long k = 1; k <= total; ++k) {
      SCOPED_TRACE("killed after sector write " + std::to_string(k) + " of " +
                   std::to_string(total));
      fresh_copy();
      const long ran = run_in_child(image, k, requests);
      EXPECT_EQ(ran, -1);  // stopped, the last write included
      EXPECT_EQ(fat_images::fsck_problems(place, Allowed::kill_leftovers), "");
      EXPECT_EQ(state_problem(place), "");
      EXPECT_EQ(state_after_automatic_mend(image), "");
      bool copies_differed = false;
      volume_takes_a_new_file(image, copies_differed);
      kills_between_copies += copies_differed;
      // The first write mended the FAT copies; only clusters that no file owns may remain.
      const std::string after = fat_images::fsck_problems(place, Allowed::kill_leftovers);
      EXPECT_EQ(after, "");
      EXPECT_EQ(fat_images::fsck_problems(place).find("FATs differ"), std::string::npos);
      EXPECT_EQ(fat_images::file_text(place, "AFTER.TXT"), "after");
      EXPECT_EQ(state_problem(place), "");
    }
    EXPECT_GT(kills_between_copies, 0);
  }
  fs::remove_all(dir);
}

TEST(KillTable, EveryWriteOfTheRewriteLeavesAStateOfTheRewrite) {
  kill_after_each_write("kill-table", rewrite);
}

TEST(KillTable, EveryWriteOfARewriteThatTakesClustersAheadLeavesAStateOfTheRewrite) {
  kill_after_each_write("kill-ahead", rewrite_taking_ahead);
}

// CONFIG.SYS moved from the root into SUB as one request.
bool rename_into_sub(FatVolume& v) {
  const std::uint32_t root = root_directory(v);
  std::optional<Entry> config = find_entry(v, root, "CONFIG.SYS");
  std::optional<Entry> sub = find_entry(v, root, "SUB");
  return config && sub &&
         rename_entry(v, *config, directory_of(v, *sub), "CONFIG.SYS") == Result::ok && commit(v);
}

// Where the renamed file is after a kill: under its old name, its new one, or both (the new entry
// is written before the old one is erased); never under none, and never changed.
std::string rename_state_problem(const Place& place) {
  bool in_root = false;
  bool in_sub = false;
  const std::string root_text = fat_images::file_text(place, "CONFIG.SYS", &in_root);
  const std::string sub_text = fat_images::file_text(place, "SUB/CONFIG.SYS", &in_sub);
  if (!in_root && !in_sub) return "CONFIG.SYS is under neither name";
  if ((in_root && root_text != old_config) || (in_sub && sub_text != old_config)) {
    return "CONFIG.SYS is not what it was";
  }
  return "";
}

// What fsck.fat finds beyond what a kill leaves. A file under both names shares its clusters
// between them: that much fsck.fat says then, and mends it by keeping the first name's.
std::string rename_fsck_problems(const Place& place) {
  std::string problems = fat_images::fsck_problems(place, Allowed::kill_leftovers);
  const std::string under_both =
      "/CONFIG.SYS  and\n/SUB/CONFIG.SYS\n  share clusters.\n  Truncating second to 0 bytes.\n"
      "/SUB/CONFIG.SYS\n  File size is " +
      std::to_string(old_config.size()) +
      " bytes, cluster chain length is 0 bytes.\n  Truncating file to 0 bytes.\n";
  if (problems == under_both) return "";
  return problems;
}

TEST(KillTable, EveryWriteOfARenameIntoAnotherDirectory) {
  const fs::path dir = fresh_directory("kill-rename");
  for (Layout l : layouts) {
    for (bool full : {false, true}) {
      SCOPED_TRACE(std::string(l.name) + (full ? ", SUB full" : ", SUB with room"));
      const std::string base = (dir / (std::string(l.name) + ".base")).string();
      fat_images::make_volume(base, l.bits, l.kilobytes, l.sectors_per_cluster);
      const Place base_place{base};
      fat_images::put_file(base_place, "CONFIG.SYS", old_config);
      fat_images::make_directory(base_place, "SUB");
      // "." and ".." and as many files fill the cluster: the rename grows SUB by one.
      const int files = full ? l.sectors_per_cluster * 512 / 32 - 2 : 1;
      for (int i = 0; i < files; ++i)
        fat_images::put_file(base_place, "SUB/F" + std::to_string(i), "f");
      // Once mtools has written every copy: with mirroring off it writes the active one alone.
      if (l.extended_flags != 0) set_extended_flags(base, l.extended_flags);

      const std::string image = (dir / (std::string(l.name) + ".img")).string();
      const Place place{image};
      copy_image(base, image);
      const long total = run_in_child(image, 0, rename_into_sub);
      ASSERT_GT(total, full ? 3 : 1);
      EXPECT_EQ(fat_images::fsck_problems(place), "");
      bool in_root = true;
      fat_images::file_text(place, "CONFIG.SYS", &in_root);
      EXPECT_FALSE(in_root);
      EXPECT_EQ(fat_images::file_text(place, "SUB/CONFIG.SYS"), old_config);
      EXPECT_EQ(fat_images::names(place, "SUB").size(), static_cast<std::size_t>(files) + 1);

      for (long k = 1; k <= total; ++k) {
        SCOPED_TRACE("killed after sector write " + std::to_string(k) + " of " +
                     std::to_string(total));
        copy_image(base, image);
        EXPECT_EQ(run_in_child(image, k, rename_into_sub), -1);
        EXPECT_EQ(rename_fsck_problems(place), "");
        EXPECT_EQ(rename_state_problem(place), "");
      }
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace emulator::fat
