// A start directory on a FAT file system mounted by Linux, with a stand-in for the FAT driver: it
// has the volume's short name, or, where the driver gives none, the drive is refused.
#include "emulator/dos/dos_mount.h"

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

}  // namespace
}  // namespace emulator::dos::testing
