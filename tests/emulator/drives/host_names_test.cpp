// DOS names for host names: one alias for each, the same for the whole run.
#include "emulator/drives/host_names.h"
#include "emulator/dos_kernel/dos_words.h"

#include <gtest/gtest.h>

namespace emulator::dos_kernel {
namespace {

using Names = std::map<std::string, std::string>;  // host name -> DOS name

// Turns the table's DOS-to-host listing round, so a row can state its expectation by host name. A
// host name the table left out is absent here too, and the comparison fails.
Names named(const HostNames& table) {
  Names names;
  for (const auto& [dos_name, host_name] : table.by_dos_name())
    names[host_name] = dos_name;
  return names;
}

TEST(HostNames, OneDosNameForEachHostName) {
  // The order in `host` does not decide the numbers: Config.Sys is listed last yet gets ~1, as it
  // sorts before config.sys. In the last row tarpin-install-2024 takes ~2 and tarpin~1 takes ~3,
  // because '-' sorts before '~'.
  const struct {
    const char* what;
    std::vector<std::string> host;
    Names dos;
  } rows[] = {
      {"DOS names keep their upper-case form",
       {"CONFIG.SYS", "autoexec.bat", "Tarpin"},
       {{"CONFIG.SYS", "CONFIG.SYS"}, {"autoexec.bat", "AUTOEXEC.BAT"}, {"Tarpin", "TARPIN"}}},
      {"of names that differ in case the upper-case spelling wins",
       {"config.sys", "CONFIG.SYS", "Config.Sys"},
       {{"CONFIG.SYS", "CONFIG.SYS"},
        {"Config.Sys", "CONFIG~1.SYS"},
        {"config.sys", "CONFIG~2.SYS"}}},
      {"else the first in byte order",
       {"config.sys", "Config.sys"},
       {{"Config.sys", "CONFIG.SYS"}, {"config.sys", "CONFIG~1.SYS"}}},
      {"long names",
       {"tarpin-install-2024", "longfilename.txt", "name.text", "utilities"},
       {{"tarpin-install-2024", "TARPIN~1"},
        {"longfilename.txt", "LONGFI~1.TXT"},
        {"name.text", "NAME~1.TEX"},
        {"utilities", "UTILIT~1"}}},
      {"characters DOS refuses",
       {"two words", "a+b=c", ".profile", "...", "x.tar.gz", "trailing."},
       {{"two words", "TWOWOR~1"},
        {"a+b=c", "A_B_C~1"},
        {".profile", "PROFIL~1"},
        {"...", "_~1"},
        {"x.tar.gz", "XTAR~1.GZ"},
        {"trailing.", "TRAILI~1"}}},
      {"an alias is never a name the directory has",
       {"TARPIN~1", "tarpin~2", "tarpin-install-2024"},
       {{"TARPIN~1", "TARPIN~1"}, {"tarpin~2", "TARPIN~2"}, {"tarpin-install-2024", "TARPIN~3"}}},
      {"an alias is never a name the directory has in another case",
       {"TARPIN~1", "tarpin~1", "tarpin-install-2024"},
       {{"TARPIN~1", "TARPIN~1"}, {"tarpin-install-2024", "TARPIN~2"}, {"tarpin~1", "TARPIN~3"}}},
  };
  for (const auto& row : rows) {
    // A fresh table for each row, since names outlast an update: config.sys, CONFIG~2.SYS in the
    // second row, would keep that name in the third, which expects CONFIG~1.SYS.
    HostNames table;
    table.update(row.host);
    EXPECT_EQ(named(table), row.dos) << row.what;
  }
}

TEST(HostNames, TheNumberTakesRoomFromTheBaseName) {
  HostNames table;
  std::vector<std::string> host;
  // Eleven names with the same first six letters: 2000 to 2008 use up ~1 to ~9, and the tenth,
  // 2009, needs two digits, so the base shrinks to TARPI to stay within eight characters.
  for (int i = 0; i < 11; ++i)
    host.push_back("tarpin-install-" + std::to_string(2000 + i));
  table.update(host);
  EXPECT_EQ(table.dos_name("tarpin-install-2008"), "TARPIN~9");
  EXPECT_EQ(table.dos_name("tarpin-install-2009"), "TARPI~10");
  EXPECT_EQ(table.dos_name("tarpin-install-2010"), "TARPI~11");
}

// A name keeps its DOS name while it exists, whatever comes and goes beside it.
TEST(HostNames, NamesStayWhatTheyWereWithinARun) {
  HostNames table;
  table.update({"config.sys", "tarpin-install-2025"});
  EXPECT_EQ(table.dos_name("config.sys"), "CONFIG.SYS");
  EXPECT_EQ(table.dos_name("tarpin-install-2025"), "TARPIN~1");

  // In a fresh table CONFIG.SYS would win the plain name and 2024 would be numbered before 2025;
  // here the names already given hold, and the newcomers take what is left.
  table.update({"config.sys", "CONFIG.SYS", "tarpin-install-2024", "tarpin-install-2025"});
  EXPECT_EQ(table.dos_name("config.sys"), "CONFIG.SYS");
  EXPECT_EQ(table.dos_name("CONFIG.SYS"), "CONFIG~1.SYS");
  EXPECT_EQ(table.dos_name("tarpin-install-2025"), "TARPIN~1");
  EXPECT_EQ(table.dos_name("tarpin-install-2024"), "TARPIN~2");

  // Gone names are forgotten; their DOS names are free for what DOS itself makes.
  table.update({"CONFIG.SYS", "tarpin-install-2024"});
  // The freed DOS name does not pass to the host file CONFIG.SYS, which keeps its alias.
  EXPECT_EQ(table.host_name("CONFIG.SYS"), std::nullopt);
  EXPECT_EQ(table.dos_name("CONFIG.SYS"), "CONFIG~1.SYS");
  // The host name comes first, then the DOS name it is to have.
  table.claim("CONFIG.NEW", "CONFIG.SYS");
  EXPECT_EQ(table.host_name("CONFIG.SYS"), "CONFIG.NEW");
  table.forget("CONFIG.NEW");
  EXPECT_EQ(table.host_name("CONFIG.SYS"), std::nullopt);
}

}  // namespace
}  // namespace emulator::dos_kernel
