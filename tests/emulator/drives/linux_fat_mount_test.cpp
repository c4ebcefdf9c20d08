// A directory drive on a FAT file system mounted by Linux, with a stand-in for the FAT driver:
// DOS sees the volume's own short names and attribute bytes, and no alias is made up there.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/dos_terms/dos_attributes.h"
#include "emulator/dos_test_support.h"
#include "emulator/drives/directory_volume.h"
#include "emulator/drives/linux_fat_mount.h"
#include "emulator/drives/linux_fat_stand_in.h"

namespace emulator::dos::testing {
namespace {

class FatMountDrive : public DosTest {
 protected:
  std::unique_ptr<DirectoryVolume> mount() {
    std::unique_ptr<DirectoryVolume> volume =
        DirectoryVolume::mount(drive.string(), std::make_unique<StandInDriver>(fat));
    EXPECT_TRUE(volume);
    return volume;
  }
  std::shared_ptr<StandInVolume> fat = std::make_shared<StandInVolume>();
};

std::string read_through(DirectoryVolume& volume, const std::string& dos_name) {
  Opened<VolumeDirectory> root = volume.root();
  Opened<VolumeFile> file = volume.open(*root.object, dos_name, Access::read);
  if (!file.object) return "(no such file)";
  char bytes[64] = {};
  Transfer t = file.object->read(0, reinterpret_cast<std::uint8_t*>(bytes), sizeof bytes - 1);
  file.object->close();
  return std::string(bytes, t.count);
}

struct NamingCase {
  const char* what;
  std::vector<std::string> created;  // host files, in the order they are made; each holds its name
  std::vector<std::pair<std::string, std::string>> short_names;  // as StandInVolume's
  std::vector<std::pair<std::string, std::string>> seen;         // DOS name, host name, sorted
};

// Each file is found under the short name the volume gives it, holds what that host file holds,
// and the listing shows nothing else.
TEST_F(FatMountDrive, DosSeesTheShortNamesOfTheVolume) {
  const std::vector<NamingCase> cases = {
      {"long names sharing a prefix, the fifth with the volume's hashed name",
       {"tarpin-install-2024", "tarpin-install-2025", "tarpin-installer.sys", "tarpinstall",
        "tarpin-install-2026"},
       {{"tarpin-install-2024", "TARPIN~1"},
        {"tarpin-install-2025", "TARPIN~2"},
        {"tarpin-installer.sys", "TARPIN~1.SYS"},
        {"tarpinstall", "TARPIN~3"},
        {"tarpin-install-2026", "TA4E21~1"}},
       {{"TA4E21~1", "tarpin-install-2026"},
        {"TARPIN~1", "tarpin-install-2024"},
        {"TARPIN~1.SYS", "tarpin-installer.sys"},
        {"TARPIN~2", "tarpin-install-2025"},
        {"TARPIN~3", "tarpinstall"}}},
      {"names that differ from their DOS name only in case",
       {"config.sys", "Autoexec.Bat", "Tarpin Notes.txt"},
       {{"Autoexec.Bat", "AUTOEXEC.BAT"}, {"Tarpin Notes.txt", "tarpin~1.txt"}},
       {{"AUTOEXEC.BAT", "Autoexec.Bat"},
        {"CONFIG.SYS", "config.sys"},
        {"TARPIN~1.TXT", "Tarpin Notes.txt"}}},
      {"long names made in an order other than byte order",
       {"tarpin-zeta", "tarpin-alpha", "TARPIN~1.TXT", "tarpin.text"},
       {{"tarpin-zeta", "TARPIN~1"}, {"tarpin-alpha", "TARPIN~2"}, {"tarpin.text", "TARPIN~2.TEX"}},
       {{"TARPIN~1", "tarpin-zeta"},
        {"TARPIN~1.TXT", "TARPIN~1.TXT"},
        {"TARPIN~2", "tarpin-alpha"},
        {"TARPIN~2.TEX", "tarpin.text"}}},
  };
  for (const NamingCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(drive);
    fs::create_directory(drive);
    for (const std::string& name : c.created)
      put(drive / name, name);
    fat->short_names = c.short_names;
    std::unique_ptr<DirectoryVolume> volume = mount();
    ASSERT_TRUE(volume);
    Opened<VolumeDirectory> root = volume->root();
    ASSERT_TRUE(root.object);
    std::vector<std::pair<std::string, std::string>> seen;
    for (const VolumeEntry& e : volume->list(*root.object)) {
      seen.emplace_back(e.name, read_through(*volume, e.name));
    }
    EXPECT_EQ(seen, c.seen);
    EXPECT_FALSE(volume->short_names_missing());
  }
}

// A start directory with a long name is named as the volume names it.
TEST_F(FatMountDrive, AStartDirectoryHasTheVolumesShortName) {
  put(drive / "tarpin-install-2025" / "TARPIN.SYS", "older");
  put(drive / "tarpin-install-2024" / "TARPIN.SYS", "driver");
  fat->short_names = {{"tarpin-install-2025", "TARPIN~1"}, {"tarpin-install-2024", "TARPIN~2"}};
  std::unique_ptr<DirectoryVolume> volume = mount();
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->dos_directory("tarpin-install-2024"), std::vector<std::string>{"TARPIN~2"});
}

// Where the driver does not give the short names, a long name has no DOS name at all (an alias
// made up here could be another entry's name on the PC); names DOS can use as they are stay.
TEST_F(FatMountDrive, WithoutTheDriversNamesNoAliasIsMadeUp) {
  put(drive / "tarpin-install-2024" / "TARPIN.SYS", "driver");
  put(drive / "CONFIG.SYS", "config");
  put(drive / "longfilename.txt", "long");
  fat->answers = false;
  std::unique_ptr<DirectoryVolume> volume = mount();
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->dos_directory("tarpin-install-2024"), std::nullopt);
  EXPECT_TRUE(volume->short_names_missing());
  Opened<VolumeDirectory> root = volume->root();
  ASSERT_TRUE(root.object);
  std::vector<std::string> seen;
  for (const VolumeEntry& e : volume->list(*root.object))
    seen.push_back(e.name);
  EXPECT_EQ(seen, std::vector<std::string>{"CONFIG.SYS"});
}

// A file made on the volume is known by the name the volume gave it, read back from the driver.
TEST_F(FatMountDrive, ANewFileHasTheNameTheVolumeGaveIt) {
  fat->short_names = {{"NEW.TXT", "NEW~1.TXT"}};
  std::unique_ptr<DirectoryVolume> volume = mount();
  ASSERT_TRUE(volume);
  Opened<VolumeDirectory> root = volume->root();
  ASSERT_TRUE(root.object);
  Opened<VolumeFile> made = volume->create(*root.object, "NEW.TXT", 0);
  ASSERT_TRUE(made.object);
  made.object->close();
  std::vector<std::string> seen;
  for (const VolumeEntry& e : volume->list(*root.object))
    seen.push_back(e.name);
  EXPECT_EQ(seen, std::vector<std::string>{"NEW~1.TXT"});
}

ino_t inode_of(const fs::path& path) {
  struct stat s {};
  ::stat(path.c_str(), &s);
  return s.st_ino;
}

bool has_dosattrib(const fs::path& path) {
  char text[16];
  return ::getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text) >= 0;
}

// Attributes are the volume's attribute bytes, read and set through the driver: a hidden and
// system CONFIG.TRP looks so, and nothing is kept in an extended attribute or the permissions.
TEST_F(FatMountDrive, AttributesAreTheVolumes) {
  put(drive / "CONFIG.TRP", "backup");
  put(drive / "TARPIN" / "TARPIN.SYS", "driver");
  fat->attributes[inode_of(drive / "CONFIG.TRP")] = attribute::hidden | attribute::system;
  const auto mode_before = fs::status(drive / "CONFIG.TRP").permissions();
  std::unique_ptr<DirectoryVolume> volume = mount();
  ASSERT_TRUE(volume);
  Opened<VolumeDirectory> root = volume->root();
  ASSERT_TRUE(root.object);

  std::optional<VolumeEntry> backup = volume->look_up(*root.object, "CONFIG.TRP");
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->attributes, attribute::hidden | attribute::system);
  std::optional<VolumeEntry> directory = volume->look_up(*root.object, "TARPIN");
  ASSERT_TRUE(directory);
  EXPECT_EQ(directory->attributes, attribute::directory | attribute::archive);

  EXPECT_EQ(
      volume->set_attributes(*root.object, "CONFIG.TRP", attribute::read_only | attribute::archive),
      0);
  Opened<VolumeFile> made = volume->create(*root.object, "TMPCFG.$$$", attribute::hidden);
  ASSERT_TRUE(made.object);
  made.object->close();
  // A file the driver makes keeps the archive bit it was given there.
  EXPECT_EQ(fat->attributes_given,
            (std::vector<std::uint8_t>{attribute::read_only | attribute::archive,
                                       attribute::hidden | attribute::archive}));
  backup = volume->look_up(*root.object, "CONFIG.TRP");
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->attributes, attribute::read_only | attribute::archive);
  EXPECT_EQ(fs::status(drive / "CONFIG.TRP").permissions(), mode_before);
  EXPECT_FALSE(has_dosattrib(drive / "CONFIG.TRP"));
  EXPECT_FALSE(has_dosattrib(drive / "TMPCFG.$$$"));
}

// Off a FAT mount the kernel's driver is not asked, and where it is asked of another file
// system its ioctls fail rather than giving names or attributes that are not there.
TEST_F(FatMountDrive, AnOrdinaryDirectoryIsNoFatMount) {
  put(drive / "CONFIG.SYS", "config");
  const int directory = ::open(drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  const int file = ::openat(directory, "CONFIG.SYS", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  EXPECT_FALSE(on_fat_mount(directory));
  std::unique_ptr<FatMount> kernel = kernel_fat_mount();
  EXPECT_EQ(kernel->read_directory(directory), std::nullopt);
  EXPECT_EQ(kernel->attributes(file), std::nullopt);
  EXPECT_FALSE(kernel->set_attributes(file, attribute::hidden));
  ::close(file);
  ::close(directory);
}

}  // namespace
}  // namespace emulator::dos::testing
