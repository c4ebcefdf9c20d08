// A host directory as a drive: links, long names and their aliases, names swapped under a request.
#include "emulator/drives/directory_volume.h"

#include <sys/stat.h>
#include <unistd.h>

#include "emulator/dos_test_support.h"
#include "emulator/testing/testing.h"

namespace emulator::dos::testing {
namespace {

using DirectoryDrive = DosTest;

std::string read_all(const char* name) {
  Answer h = open(name, 0);
  if (h.carry) return "(cannot open)";
  char buffer[64] = {};
  read(h.ax, buffer, sizeof buffer - 1);
  close(h.ax);
  return buffer;
}

// A symbolic link or a shared file leads DOS only to reading: whatever DOS asks to change acts on
// the name itself or is refused, and the file behind it stays as it was.
TEST_F(DirectoryDrive, LinksAreReadOnlyWaysToWhatTheyLeadTo) {
  put(drive / "REAL" / "FILE.TXT", "inside");
  put(drive / "SHARED.TXT", "shared");
  fs::create_symlink("REAL/FILE.TXT", drive / "FILELINK");
  fs::create_directory_symlink("REAL", drive / "DIRLINK");
  fs::create_hard_link(drive / "SHARED.TXT", drive / "HARD.TXT");
  reset();
  const auto real_mode = fs::status(drive / "REAL" / "FILE.TXT").permissions();

  EXPECT_EQ(read_all("FILELINK"), "inside");
  EXPECT_EQ(read_all("DIRLINK\\FILE.TXT"), "inside");
  EXPECT_EQ(read_all("HARD.TXT"), "shared");
  EXPECT_EQ(get_attributes("FILELINK"), (Answer{false, 0, 0}));
  EXPECT_EQ(get_attributes("FILELINK").cx, 0);
  EXPECT_EQ(get_attributes("DIRLINK").cx, 0x10);

  const struct {
    const char* what;
    Answer answer;
  } refused[] = {
      {"open FILELINK for writing", open("FILELINK", 1)},
      {"open FILELINK for reading and writing", open("FILELINK", 2)},
      {"open HARD.TXT for writing", open("HARD.TXT", 1)},
      {"open DIRLINK\\FILE.TXT for writing", open("DIRLINK\\FILE.TXT", 2)},
      {"set attributes of FILELINK", set_attributes("FILELINK", 1)},
      {"set attributes of HARD.TXT", set_attributes("HARD.TXT", 1)},
      {"set attributes of DIRLINK\\FILE.TXT", set_attributes("DIRLINK\\FILE.TXT", 1)},
      {"create DIRLINK\\NEW.TXT", create("DIRLINK\\NEW.TXT")},
      {"create DIRLINK\\FILE.TXT", create("DIRLINK\\FILE.TXT")},
      {"erase DIRLINK\\FILE.TXT", erase("DIRLINK\\FILE.TXT")},
      {"rename DIRLINK\\FILE.TXT", rename("DIRLINK\\FILE.TXT", "MOVED.TXT")},
      {"rename into DIRLINK", rename("SHARED.TXT", "DIRLINK\\MOVED.TXT")},
  };
  for (const auto& row : refused)
    EXPECT_EQ(row.answer, failed(5)) << row.what;
  EXPECT_EQ(emulator::testing::open_handles(), 0);

  // Erasing and renaming act on the name; creating replaces it with a file of its own.
  EXPECT_EQ(erase("FILELINK"), Answer{});
  EXPECT_EQ(rename("DIRLINK", "ALSOREAL"), Answer{});
  EXPECT_TRUE(fs::is_symlink(drive / "ALSOREAL"));
  Answer made = create("HARD.TXT");
  ASSERT_FALSE(made.carry);
  EXPECT_EQ(write(made.ax, "new").ax, 3);
  close(made.ax);

  EXPECT_FALSE(fs::exists(fs::symlink_status(drive / "FILELINK")));
  EXPECT_EQ(contents(drive / "REAL" / "FILE.TXT"), "inside");
  EXPECT_EQ(fs::status(drive / "REAL" / "FILE.TXT").permissions(), real_mode);
  EXPECT_EQ(contents(drive / "SHARED.TXT"), "shared");
  EXPECT_EQ(fs::hard_link_count(drive / "SHARED.TXT"), 1u);
  EXPECT_EQ(contents(drive / "HARD.TXT"), "new");
}

TEST_F(DirectoryDrive, CreatingAnExistingFileEmptiesItInPlace) {
  put(drive / "OLD.TXT", "old contents");
  fs::permissions(drive / "OLD.TXT", fs::perms::owner_read | fs::perms::owner_write);
  struct stat before {};
  ASSERT_EQ(::stat((drive / "OLD.TXT").c_str(), &before), 0);
  Answer made = create("OLD.TXT", 0x02);
  ASSERT_FALSE(made.carry);
  close(made.ax);
  struct stat after {};
  ASSERT_EQ(::stat((drive / "OLD.TXT").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, 0);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_EQ(get_attributes("OLD.TXT").cx, 0x02);
}

// New files get the mode the umask allows within the drive directory's own, and under root the
// directory's owner and group.
TEST_F(DirectoryDrive, NewFilesBelongToTheDrive) {
  const mode_t old_umask = ::umask(022);
  fs::permissions(drive, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(drive.c_str(), 4321, 4322), 0);
  }
  reset();
  Answer made = create("NEW.TXT");
  ::umask(old_umask);
  ASSERT_FALSE(made.carry);
  close(made.ax);
  struct stat s {};
  ASSERT_EQ(::stat((drive / "NEW.TXT").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(s.st_uid, 4321u);
    EXPECT_EQ(s.st_gid, 4322u);
  } else {
    EXPECT_EQ(s.st_uid, ::geteuid());
  }
}

// Another program changes the directory between two requests: DOS sees the change at the next
// request, and a name that became a link leading outside is simply gone.
TEST_F(DirectoryDrive, ANameSwappedBetweenRequestsIsNotFollowed) {
  put(base / "OUTSIDE.TXT", "outside");
  put(drive / "FILE.TXT", "inside");
  reset();
  ASSERT_FALSE(get_attributes("FILE.TXT").carry);
  fs::remove(drive / "FILE.TXT");
  fs::create_symlink(base / "OUTSIDE.TXT", drive / "FILE.TXT");
  EXPECT_EQ(set_attributes("FILE.TXT", 1), failed(2));
  EXPECT_EQ(open("FILE.TXT", 0), failed(2));
  EXPECT_EQ(erase("FILE.TXT"), failed(2));
  Answer made = create("FILE.TXT");
  ASSERT_FALSE(made.carry);
  close(made.ax);
  EXPECT_EQ(contents(base / "OUTSIDE.TXT"), "outside");
  EXPECT_EQ(fs::status(base / "OUTSIDE.TXT").permissions() & fs::perms::owner_write,
            fs::perms::owner_write);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(drive / "FILE.TXT")));
}

TEST_F(DirectoryDrive, LongNamesAreReachedByTheirAliases) {
  put(drive / "tarpin-install-2024" / "TARPIN.SYS", "driver");
  put(drive / "longfilename.txt", "long");
  reset();
  EXPECT_EQ(read_all("TARPIN~1\\TARPIN.SYS"), "driver");
  EXPECT_EQ(read_all("longfi~1.txt"), "long");
  EXPECT_EQ(get_attributes("TARPIN~1").cx, 0x10);
  // A new file under an alias's name is the aliased file itself, emptied.
  Answer made = create("LONGFI~1.TXT");
  ASSERT_FALSE(made.carry);
  close(made.ax);
  EXPECT_EQ(fs::file_size(drive / "longfilename.txt"), 0u);
  EXPECT_FALSE(fs::exists(drive / "LONGFI~1.TXT"));

  std::unique_ptr<DirectoryVolume> volume = DirectoryVolume::mount(drive.string());
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->dos_directory("tarpin-install-2024"), std::vector<std::string>{"TARPIN~1"});
  EXPECT_EQ(volume->dos_directory("longfilename.txt"), std::nullopt);
  EXPECT_EQ(volume->dos_directory("missing"), std::nullopt);
}

// The listing names each entry once, as DOS sees it; what DOS cannot see is not in it.
TEST_F(DirectoryDrive, AListingShowsWhatDosSees) {
  put(base / "OUTSIDE.TXT", "outside");
  put(drive / "CONFIG.SYS", "12345");
  put(drive / "config.sys", "twin");
  put(drive / "tarpin-install-2024" / "TARPIN.SYS", "driver");
  fs::create_symlink("CONFIG.SYS", drive / "SAME.SYS");
  fs::create_symlink(base / "OUTSIDE.TXT", drive / "OUT.TXT");
  fs::create_symlink("MISSING", drive / "DANGLING");
  ASSERT_EQ(::mkfifo((drive / "FIFO").c_str(), 0600), 0);
  std::unique_ptr<DirectoryVolume> volume = DirectoryVolume::mount(drive.string());
  ASSERT_TRUE(volume);
  Opened<VolumeDirectory> root = volume->root();
  ASSERT_TRUE(root.object);
  std::vector<std::string> seen;
  for (const VolumeEntry& e : volume->list(*root.object)) {
    seen.push_back(e.name + " " + std::to_string(e.attributes) + " " + std::to_string(e.size));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"CONFIG.SYS 0 5", "CONFIG~1.SYS 0 4", "SAME.SYS 0 5",
                                            "TARPIN~1 16 0"}));
}

// Links that lead out of the drive, or nowhere, are not there for DOS: a relative one that climbs
// above the root, an absolute one to a sibling of the drive's directory (whose name starts as the
// drive's does), one to a file that does not exist. They take no DOS name, so the aliases of the
// long names around them stay as they would be without them. Below a directory reached through a
// link, DOS only reads, however deep.
TEST_F(DirectoryDrive, LinksOutOfTheDriveAreNotThere) {
  put(base / "OUTSIDE.TXT", "outside");
  const fs::path sibling = drive.string() + "2";
  put(sibling / "SIBLING.TXT", "sibling");
  put(drive / "REAL" / "SUB" / "DEEP.TXT", "deep");
  // Decoys where a link that leaves the drive would land if it were cut back to the drive: its
  // target's name in the root, and the sibling's path read from just after the drive's name.
  put(drive / "OUTSIDE.TXT", "decoy");
  put(drive / (drive.filename().string().substr(drive.filename().string().size() - 1) + "2") /
          "SIBLING.TXT",
      "decoy");
  fs::create_directory_symlink("REAL", drive / "DIRLINK");
  fs::create_symlink("../OUTSIDE.TXT", drive / "CLIMB.TXT");
  fs::create_symlink("REAL/../../OUTSIDE.TXT", drive / "CLIMB2.TXT");
  fs::create_symlink(sibling / "SIBLING.TXT", drive / "SIBLING.TXT");
  fs::create_symlink("MISSING.TXT", drive / "NOWHERE.TXT");
  // Long names whose aliases count up in the order of their names.
  fs::create_symlink(base / "OUTSIDE.TXT", drive / "long name a.txt");
  fs::create_symlink("NOTHING", drive / "long name b.txt");
  put(drive / "long name c.txt", "the real one");
  reset();

  for (const char* name : {"CLIMB.TXT", "CLIMB2.TXT", "SIBLING.TXT", "NOWHERE.TXT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(open(name, 0), failed(2));
    EXPECT_EQ(get_attributes(name), failed(2));
  }
  EXPECT_EQ(read_all("LONGNA~1.TXT"), "the real one");
  EXPECT_EQ(open("LONGNA~2.TXT", 0), failed(2));

  EXPECT_EQ(read_all("DIRLINK\\SUB\\DEEP.TXT"), "deep");
  EXPECT_EQ(open("DIRLINK\\SUB\\DEEP.TXT", 2), failed(5));
  EXPECT_EQ(create("DIRLINK\\SUB\\NEW.TXT"), failed(5));
  EXPECT_EQ(erase("DIRLINK\\SUB\\DEEP.TXT"), failed(5));
  EXPECT_EQ(contents(drive / "REAL" / "SUB" / "DEEP.TXT"), "deep");
  EXPECT_FALSE(fs::exists(drive / "REAL" / "SUB" / "NEW.TXT"));
  EXPECT_EQ(contents(base / "OUTSIDE.TXT"), "outside");
  EXPECT_EQ(contents(sibling / "SIBLING.TXT"), "sibling");
}

}  // namespace
}  // namespace emulator::dos::testing
