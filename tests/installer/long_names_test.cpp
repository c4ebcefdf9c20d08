// Host directories whose names are not DOS names: started from one, QUORVEL finds the driver and
// writes a driver line that names the directories by their DOS aliases.
#include <gtest/gtest.h>

#include "installer/test_support.h"

namespace installer::testing {
namespace {

const std::string old_config = lines({"FILES=30", "DEVICE=C:\\DOS\\HIMEM.SYS"});

struct LongNameCase {
  const char* name;
  std::vector<std::string> directories;  // host directories made on drive C:
  std::string start;                     // the host directory that holds the driver
  std::string driver;                    // the driver's DOS path in the new line
};

TEST(LongNames, StartedFromADirectoryWithALongNameTheDriverLineNamesItsAlias) {
  if (tests::on_images()) GTEST_SKIP() << "links and host names belong to directory drives";
  const LongNameCase cases[] = {
      {"a long name", {}, "tarpin-install-2024", "C:\\TARPIN~1\\TARPIN.SYS"},
      {"long names all the way",
       {},
       "utilities/tarpin-install-2024",
       "C:\\UTILIT~1\\TARPIN~1\\TARPIN.SYS"},
      {"an alias that a DOS name already has",
       {"TARPIN~1"},
       "tarpin-install-2024",
       "C:\\TARPIN~2\\TARPIN.SYS"},
      {"two long names with one beginning",
       {"tarpin-install-2024"},
       "tarpin-install-2025",
       "C:\\TARPIN~2\\TARPIN.SYS"},
      {"a DOS name in lower case", {}, "Tarpin", "C:\\TARPIN\\TARPIN.SYS"},
  };
  for (const LongNameCase& k : cases) {
    SCOPED_TRACE(k.name);
    tests::Scenario s;
    s.entry = installer::installer_main;
    tests::DriveSpec& c = s.drive('C');
    c.file("CONFIG.SYS", old_config);
    for (const std::string& d : k.directories)
      c.directory(d);
    c.file(k.start + "\\TARPIN.SYS", "driver");
    s.host_current_directory = k.start;
    s.type(choose_drive_c() + std::vector<KeyEvent>{keys::enter});
    const tests::Result r = tests::run(s);
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.file_text('C', "CONFIG.SYS"),
              lines({"FILES=30", "Device=" + k.driver + " ", "DEVICE=C:\\DOS\\HIMEM.SYS"}));
    EXPECT_EQ(r.file_text('C', "CONFIG.TRP"), old_config);
    EXPECT_EQ(dos_file(r, k.driver.c_str()), "driver");
  }
}

}  // namespace
}  // namespace installer::testing
