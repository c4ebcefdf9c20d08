// A start directory on a FAT file system mounted by Linux, with a stand-in for the FAT driver: it
// has the volume's short name, or, where the driver gives none, the drive is refused.
#include "emulator/dos/dos_mount.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/dos_test_support.h"
#include "emulator/drives/linux_fat_stand_in.h"

namespace emulator::dos::testing {
namespace {

using MountedStart = DosTest;

struct StartCase {
  const char* what;
  bool fat_mount;              // false: an ordinary host directory
  bool driver_answers;         // the FAT driver gives the short names
  std::string host_directory;  // where quorvel was started, below the drive's directory
  std::string start;           // or the DOS directory given to start in
  bool refused;                // the drive comes with a problem that names the device way
  std::vector<std::string> current_directory;
};

TEST_F(MountedStart, ALongNamedStartDirectoryNeedsTheVolumesShortName) {
  put(drive / "tarpin-install-2025" / "TARPIN.SYS", "older");
  put(drive / "tarpin-install-2024" / "TARPIN.SYS", "driver");
  put(drive / "TARPIN" / "TARPIN.SYS", "driver");
  const std::vector<StartCase> cases = {
      {"started in it, the driver names it",
       true,
       true,
       "tarpin-install-2024",
       "",
       false,
       {"TARPIN~2"}},
      {"started in it, the driver gives no names",
       true,
       false,
       "tarpin-install-2024",
       "",
       true,
       {}},
      {"its alias given to start in, the driver gives no names",
       true,
       false,
       "",
       "TARPIN~1",
       true,
       {"TARPIN~1"}},
      {"a DOS name, the driver gives no names", true, false, "TARPIN", "", false, {"TARPIN"}},
      {"an ordinary directory makes its own aliases",
       false,
       false,
       "tarpin-install-2024",
       "",
       false,
       {"TARPIN~1"}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto volume = std::make_shared<StandInVolume>();
    volume->short_names = {{"tarpin-install-2025", "TARPIN~1"},
                           {"tarpin-install-2024", "TARPIN~2"}};
    volume->answers = c.driver_answers;
    DriveConfig config{DriveKind::directory, drive.string(), false, c.start};
    Drive d = mount_drive(config, c.host_directory, false,
                          c.fat_mount ? std::make_unique<StandInDriver>(volume) : nullptr);
    EXPECT_EQ(d.mount_problem.find("give its device") != std::string::npos, c.refused)
        << d.mount_problem;
    EXPECT_EQ(d.current_directory, c.current_directory);
  }
}

ino_t inode(const fs::path& path) {
  struct stat s {};
  ::stat(path.c_str(), &s);
  return s.st_ino;
}

// What the program does to CONFIG.SYS, played on a FAT mount's volume for real and as a dry run:
// the dry run shows the attributes the driver leaves, the archive bit of the files it makes
// included, and leaves the drive as it was.
TEST_F(MountedStart, ADryRunOnAFatMountShowsTheAttributesTheDriverGives) {
  struct Row {
    const char* what;
    bool old_config;
    std::uint16_t asked;  // the attributes the new file is made with
  };
  for (const Row& row :
       {Row{"a new CONFIG.SYS in place of one kept as CONFIG.TRP", true, 0},
        Row{"a first CONFIG.SYS", false, 0}, Row{"a new hidden file", false, attribute::hidden}}) {
    SCOPED_TRACE(row.what);
    std::uint16_t seen[2] = {};  // real run, dry run
    for (bool dry_run : {false, true}) {
      fs::remove_all(drive);
      fs::create_directory(drive);
      if (row.old_config) put(drive / "CONFIG.SYS", "FILES=30\r\n");
      auto volume = std::make_shared<StandInVolume>();
      // Backed up: the old file has lost its archive bit.
      if (row.old_config) volume->attributes[inode(drive / "CONFIG.SYS")] = 0;
      DriveConfig config{DriveKind::directory, drive.string(), false, ""};
      Drive d = mount_drive(config, "", dry_run, std::make_unique<StandInDriver>(volume));
      ASSERT_TRUE(d.volume);
      Volume& v = *d.volume;
      Opened<VolumeDirectory> root = v.root();
      Opened<VolumeFile> made = v.create(*root.object, "TMPCFG.$$$", row.asked);
      ASSERT_TRUE(made.object);
      const std::string text = "FILES=30\r\nDevice=C:\\TARPIN\\TARPIN.SYS\r\n";
      made.object->write(0, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
      EXPECT_EQ(made.object->close(), 0);
      if (row.old_config) {
        EXPECT_EQ(v.rename(*root.object, "CONFIG.SYS", *root.object, "CONFIG.TRP"), 0);
      }
      EXPECT_EQ(v.rename(*root.object, "TMPCFG.$$$", *root.object, "CONFIG.SYS"), 0);
      std::optional<VolumeEntry> config_sys = v.look_up(*root.object, "CONFIG.SYS");
      ASSERT_TRUE(config_sys);
      seen[dry_run] = config_sys->attributes;
      if (row.old_config) {
        EXPECT_EQ(v.look_up(*root.object, "CONFIG.TRP")->attributes, 0);
      }
      if (dry_run) {
        EXPECT_EQ(fs::exists(drive / "CONFIG.SYS"), row.old_config);
      }
    }
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[1], row.asked | attribute::archive);
  }
}

}  // namespace
}  // namespace emulator::dos::testing
