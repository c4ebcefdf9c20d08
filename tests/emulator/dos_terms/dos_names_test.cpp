// DOS names taken apart: 8.3 components, the name length limit, drives, dots and separators.
#include "emulator/dos_terms/dos_names.h"

#include <gtest/gtest.h>

#include <cstring>

namespace emulator::dos_terms {
namespace {

// Runs the name functions over tables of texts and a few fixed buffers; no emulated PC or host
// directory takes part. Single components come first, then reading a terminated name, then whole
// paths, whose default drive and current directory are passed in as arguments, so the tests share
// no state. A refusal comes back as an empty optional, which the tables write as a null
// expectation.
TEST(DosComponent, CutsToEightThreeInUpperCaseAndRefusesWhatDosRefuses) {
  struct Row {
    const char* text;
    const char* form;  // null: refused
  };
  const Row rows[] = {
      {"config.sys", "CONFIG.SYS"},
      {"Tarpin.Sys", "TARPIN.SYS"},
      {"longfilename.text", "LONGFILE.TEX"},
      {"name.", "NAME"},
      {"TMPCFG.$$$", "TMPCFG.$$$"},
      {"a~1!#%&'()-@^_`{}", "A~1!#%&'"},
      {"\x84\x94.txt", "\x84\x94.TXT"},  // code page 437 letters stay as they are
      {"a.b.c", nullptr},
      {".x", nullptr},
      {"", nullptr},
      {"a*b", nullptr},
      {"a?", nullptr},
      {"a\"b", nullptr},
      {"a<b", nullptr},
      {"a>b", nullptr},
      {"a|b", nullptr},
      {"a b", nullptr},
      {"a:b", nullptr},
      {"a\x01", nullptr},
      {"x.t*", nullptr},
  };
  for (const Row& row : rows) {
    // Base and extension are cut separately: longfilename.text keeps eight and three characters
    // and becomes LONGFILE.TEX.
    std::optional<std::string> form = dos_component(row.text);
    if (row.form == nullptr) {
      EXPECT_FALSE(form) << row.text;
    } else {
      EXPECT_EQ(form.value_or("(refused)"), row.form) << row.text;
    }
  }
}

// Stricter than dos_component: a name that would have to change in more than case is refused, so
// "name." fails here although dos_component turns it into NAME.
TEST(DosComponent, HostNamesAreDosNamesOnlyWithoutCutting) {
  EXPECT_TRUE(is_dos_name("CONFIG.SYS"));
  EXPECT_TRUE(is_dos_name("config.sys"));
  EXPECT_TRUE(is_dos_name("README"));
  EXPECT_FALSE(is_dos_name("longfilename.txt"));
  EXPECT_FALSE(is_dos_name("name.text"));
  EXPECT_FALSE(is_dos_name("name."));
  EXPECT_FALSE(is_dos_name("two words"));
  EXPECT_FALSE(is_dos_name(".hidden"));
}

TEST(ReadName, StopsAtTheTerminatorWithinTheDosLimit) {
  EXPECT_FALSE(read_name(nullptr));
  // No terminator anywhere in the buffer, so read_name has to give up at the limit instead of
  // reading past the array.
  char unterminated[max_name_bytes];
  std::memset(unterminated, 'A', sizeof unterminated);
  EXPECT_FALSE(read_name(unterminated));
  char longest[max_name_bytes];
  std::memset(longest, 'A', sizeof longest);
  longest[max_name_bytes - 1] = 0;
  EXPECT_EQ(read_name(longest).value_or("").size(), max_name_bytes - 1);
  // The array keeps the bytes after the inner zero, so a reader that ran on would return more than
  // OK.
  const char embedded[] = "OK\0../../etc";
  EXPECT_EQ(read_name(embedded).value_or(""), "OK");
}

TEST(ParseName, AppliesDriveCurrentDirectoryDotsAndBothSeparators) {
  struct Row {
    const char* text;
    int drive;
    const char* directories;  // joined with '\'; null: refused (path not found)
    const char* final_component;
    // A bad last component is kept as typed with this flag set, while a bad or empty one before it
    // refuses the whole name.
    bool final_invalid;
  };
  const std::vector<std::string> current = {"TOOLS", "TARPIN"};
  // Dots are resolved before the last component is split off: "C:.." starts from TOOLS\TARPIN,
  // drops TARPIN and leaves TOOLS as the final component with no directories. Surplus ".." stops
  // at the root, and a trailing separator leaves the final component empty.
  const Row rows[] = {
      {"TARPIN.SYS", 2, "TOOLS\\TARPIN", "TARPIN.SYS", false},
      {"c:\\config.sys", 2, "", "CONFIG.SYS", false},
      {"a:x", 0, "TOOLS\\TARPIN", "X", false},
      {"B:/dir/sub/file.txt", 1, "DIR\\SUB", "FILE.TXT", false},
      {"..\\x", 2, "TOOLS", "X", false},
      {".\\x", 2, "TOOLS\\TARPIN", "X", false},
      {"..\\..\\..\\..\\x", 2, "", "X", false},
      {"\\..\\x", 2, "", "X", false},
      {"C:\\..\\..\\x", 2, "", "X", false},
      {"/etc/passwd", 2, "ETC", "PASSWD", false},
      {"C:..", 2, "", "TOOLS", false},
      {"C:\\DOS\\.", 2, "", "DOS", false},
      {"C:\\..", 2, "", "", false},
      {"C:\\DOS\\", 2, "DOS", "", false},
      {"C:\\", 2, "", "", false},
      {"", 2, "TOOLS\\TARPIN", "", false},
      {"longdirectory\\longfilename.text", 2, "TOOLS\\TARPIN\\LONGDIRE", "LONGFILE.TEX", false},
      {"\\a*b", 2, "", "a*b", true},
      {"\\a.b.c", 2, "", "a.b.c", true},
      {"\\a*b\\x", 2, nullptr, "", false},
      {"\\a\\\\x", 2, nullptr, "", false},
      {"q:\\x", 16, "", "X", false},
  };
  for (const Row& row : rows) {
    std::optional<ParsedName> name = parse_name(row.text, 2, current);
    if (row.directories == nullptr) {
      EXPECT_FALSE(name) << row.text;
      continue;
    }
    // Must be an ASSERT, since the lines below dereference name.
    ASSERT_TRUE(name) << row.text;
    std::string directories;
    for (const std::string& d : name->directories) {
      directories += directories.empty() ? d : "\\" + d;
    }
    EXPECT_EQ(name->drive, row.drive) << row.text;
    EXPECT_EQ(directories, row.directories) << row.text;
    EXPECT_EQ(name->final_component, row.final_component) << row.text;
    EXPECT_EQ(name->final_invalid, row.final_invalid) << row.text;
  }
}

TEST(ParseName, NonLetterDrivesAreNoDriveDosKnows) {
  // Letters map to 0 to 25, so 26 or more can't be mistaken for a drive letter.
  EXPECT_GE(name_drive("1:x", 2), 26);
  EXPECT_EQ(name_drive("x", 2), 2);
}

TEST(DirectoryComponents, UpperCaseWithoutSeparators) {
  EXPECT_EQ(directory_components("tools/tarpin"), (std::vector<std::string>{"TOOLS", "TARPIN"}));
  // Outer separators add no empty components.
  EXPECT_EQ(directory_components("\\TOOLS\\"), (std::vector<std::string>{"TOOLS"}));
  EXPECT_TRUE(directory_components("").empty());
}

}  // namespace
}  // namespace emulator::dos_terms
