// quorvel's command line and environment: defaults, drives, video modes, flags, scripts.
#include "command_line/options.h"

#include <gtest/gtest.h>

#include <map>

namespace command_line {
namespace {

using Kind = DriveChoice::Kind;

// Runs parse_options with a map in place of the process environment, so variables set on the
// machine that runs the tests have no effect. The lookup returns a null pointer for a name that is
// not in the map, as getenv does. The pointers it hands out lead into the map parameter and are
// good only until parse returns.
ParsedOptions parse(std::vector<std::string> arguments,
                    std::map<std::string, std::string> environment = {}) {
  return parse_options(arguments, [&](const char* name) -> const char* {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  });
}

TEST(Options, DefaultsWithoutArguments) {
  const ParsedOptions parsed = parse({});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.video_mode, 3);
  EXPECT_FALSE(parsed.options.mono || parsed.options.demo || parsed.options.help);
  // Unset is a kind of its own, different from none: it says that nobody chose anything for the
  // drive, while none is a choice.
  for (const DriveChoice& drive : parsed.options.drives)
    EXPECT_EQ(drive.kind, Kind::unset);
}

TEST(Options, Drives) {
  // Values come both as the next argument and after an equals sign. In "--drive=a=none" the first
  // equals sign ends the option name and the second ends the drive letter; later ones belong to
  // the path, so "B=x=y" gives x=y. Letters are read in either case, and write protection is kept
  // apart from the kind, so it also holds for a drive that is none.
  const ParsedOptions parsed = parse({"--drive", "C=/dos/c", "--drive=a=none", "--drive", "B=x=y",
                                      "--write-protect", "c", "--write-protect=A"});
  ASSERT_EQ(parsed.error, "");
  const auto& drives = parsed.options.drives;
  EXPECT_EQ(drives[0].kind, Kind::none);
  EXPECT_TRUE(drives[0].write_protected);
  EXPECT_EQ(drives[1].kind, Kind::path);
  EXPECT_EQ(drives[1].path, "x=y");
  EXPECT_FALSE(drives[1].write_protected);
  EXPECT_EQ(drives[2].kind, Kind::path);
  EXPECT_EQ(drives[2].path, "/dos/c");
  EXPECT_TRUE(drives[2].write_protected);
}

// The option replaces the variable drive by drive: C comes from the command line, while A and B
// keep what the environment gave them.
TEST(Options, EnvironmentGivesDrivesAndOptionsWin) {
  const ParsedOptions parsed =
      parse({"--drive", "C=/from/option"}, {{"QUORVEL_DRIVE_A", "/from/env/a"},
                                            {"QUORVEL_DRIVE_B", "none"},
                                            {"QUORVEL_DRIVE_C", "/from/env/c"}});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.drives[0].path, "/from/env/a");
  EXPECT_EQ(parsed.options.drives[1].kind, Kind::none);
  EXPECT_EQ(parsed.options.drives[2].path, "/from/option");
}

// A number may be decimal, have 0x in front or have h behind: 19 and 0x13 are the same mode, and
// 12h is 18. --mono implies mode 7 and sets the mono flag, but mode 7 by itself leaves the flag
// off, so the flag cannot be derived from the mode.
TEST(Options, VideoModes) {
  const struct {
    std::vector<std::string> arguments;
    int mode;
    bool mono;
  } rows[] = {
      {{"--video-mode", "1"}, 1, false},
      {{"--video-mode=19"}, 19, false},
      {{"--video-mode", "0x13"}, 0x13, false},
      {{"--video-mode", "12h"}, 0x12, false},
      {{"--mono"}, 7, true},
      {{"--mono", "--video-mode", "7"}, 7, true},
      {{"--video-mode", "7"}, 7, false},
  };
  for (const auto& row : rows) {
    const ParsedOptions parsed = parse(row.arguments);
    ASSERT_EQ(parsed.error, "") << row.arguments[0];
    EXPECT_EQ(parsed.options.video_mode, row.mode) << row.arguments[0];
    EXPECT_EQ(parsed.options.mono, row.mono) << row.arguments[0];
  }
}

TEST(Options, Flags) {
  EXPECT_TRUE(parse({"--help"}).options.help);
  EXPECT_TRUE(parse({"-h"}).options.help);
  EXPECT_TRUE(parse({"--version"}).options.version);
  EXPECT_TRUE(parse({"-V"}).options.version);
  EXPECT_TRUE(parse({"--demo"}).options.demo);
  EXPECT_TRUE(parse({"--quiet"}).options.quiet);
  EXPECT_TRUE(parse({"-q"}).options.quiet);
  EXPECT_FALSE(parse({}).options.quiet);
}

TEST(Options, KeyScripts) {
  EXPECT_EQ(parse({"--keys", "c{Enter}"}).options.keys, "c{Enter}");
  // With the equals sign, a script that begins with a dash is plainly the value and is not read as
  // an option.
  EXPECT_EQ(parse({"--keys=-x"}).options.keys, "-x");
  EXPECT_EQ(parse({"--keys", ""}).options.keys, "");
  EXPECT_EQ(parse({"--keys-file", "/tmp/k"}).options.keys_file, "/tmp/k");
  // Both fields are optionals and stay without a value when the option was not given, so a caller
  // can tell that no script was asked for.
  EXPECT_FALSE(parse({}).options.keys || parse({}).options.keys_file);
}

// A long option may be shortened as long as only one name begins that way. The value rules stay
// the same: "--wr=c" is --write-protect with c, and "--ans=drive=C" is cut at its first equals
// sign only.
TEST(Options, UniquePrefixesAndAttachedValues) {
  const ParsedOptions drive =
      parse({"--driv", "C=/dos/c", "--wr=c", "--vid=0x13", "--st", "C:\\X"});
  ASSERT_EQ(drive.error, "");
  EXPECT_EQ(drive.options.drives[2].path, "/dos/c");
  EXPECT_TRUE(drive.options.drives[2].write_protected);
  EXPECT_EQ(drive.options.video_mode, 0x13);
  // The check on the optional has to end the test on failure, because the next line dereferences
  // it.
  ASSERT_TRUE(drive.options.start);
  EXPECT_EQ(drive.options.start->given, "C:\\X");
  EXPECT_TRUE(parse({"--dem"}).options.demo);
  EXPECT_TRUE(parse({"--dry"}).options.dry_run);
  EXPECT_TRUE(parse({"--ans=drive=C"}).options.answers.has_value());
  EXPECT_TRUE(parse({"--he"}).options.help);
  EXPECT_TRUE(parse({"--vers"}).options.version);
  // A whole name is taken as it stands, even where it begins a longer one.
  EXPECT_EQ(parse({"--keys", "x"}).options.keys, "x");
  // "--keys-f" goes beyond the whole name --keys, so --keys-file is the only option left that it
  // can begin.
  EXPECT_EQ(parse({"--keys-f=/k"}).options.keys_file, "/k");
  // A value that looks like an option is still the value.
  EXPECT_EQ(parse({"--keys", "--mono"}).options.keys, "--mono");
  // --mono was used up as the script, so it must not switch on the monochrome mode as well.
  EXPECT_FALSE(parse({"--keys", "--mono"}).options.mono);
}

TEST(Options, EachCommandLineIsReadAfresh) {
  // getopt_long keeps its place between calls; a second command line must not start there.
  EXPECT_EQ(parse({"-hV", "--mono"}).error, "");
  // The first command line has two arguments and this one has a single argument. If reading went
  // on from the old index, -V would be passed over and version would stay false.
  const ParsedOptions second = parse({"-V"});
  EXPECT_EQ(second.error, "");
  EXPECT_TRUE(second.options.version);
  EXPECT_FALSE(second.options.help || second.options.mono);
}

TEST(Options, HelpInTheGnuForm) {
  const std::string help = usage_text();
  std::size_t at = 0;
  // Each search starts where the last heading was found, so the headings must be there and also
  // stand in this order.
  for (const char* section : {"Usage: quorvel [OPTION]...\n", "\nOptions:\n", "\nExit status:\n"}) {
    const std::size_t found = help.find(section, at);
    ASSERT_NE(found, std::string::npos) << section;
    at = found;
  }
  std::size_t line_start = 0;
  while (line_start < help.size()) {
    const std::size_t end = help.find('\n', line_start);
    ASSERT_NE(end, std::string::npos) << "the text ends with a line end";
    // The length leaves out the line end, so a line may hold 79 bytes and still leave the last
    // column of an 80-column terminal free.
    EXPECT_LE(end - line_start, 79u) << help.substr(line_start, end - line_start);
    line_start = end + 1;
  }
  // substr throws if the heading is missing; the ASSERT_NE in the first loop has ended the test
  // before that can happen. Cutting the text here keeps a number in the option list from passing
  // as an exit code.
  const std::string exit_status = help.substr(help.find("\nExit status:\n"));
  // The line end and two spaces before each code, and the space after it, make the match exact:
  // "1" is not found inside "125" or "128+N".
  for (const char* code :
       {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  125 ", "\n  255 ", "\n  128+N "})
    EXPECT_NE(exit_status.find(code), std::string::npos) << code;
}

TEST(Options, VersionWithCopyrightAndLicence) {
  EXPECT_EQ(version_text("1.2.3", "2026 The QUORVEL developers"),
            "quorvel 1.2.3\n"
            "Copyright (C) 2026 The QUORVEL developers\n"
            "License MIT: <https://opensource.org/licenses/MIT>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
}

TEST(Options, DoubleDashEndsTheOptions) {
  const ParsedOptions parsed = parse({"--mono", "--"});
  EXPECT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.options.mono);
  // After the double dash --mono is a plain argument, and the program takes none of those, so it
  // is refused instead of being read as the option.
  EXPECT_EQ(parse({"--", "--mono"}).error, "unexpected argument --mono");
}

// The letter becomes a drive number, in either case, and everything after the colon is kept as the
// directory with its leading backslash. A bare "C:" is accepted and gives a drive without a
// directory.
TEST(Options, StartPlace) {
  EXPECT_FALSE(parse({}).options.start);
  const auto a = parse({"--start", "a:\\TARPIN"}).options.start;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->drive, 0);
  EXPECT_EQ(a->directory, "\\TARPIN");
  const auto c = parse({"--start=C:"}).options.start;
  ASSERT_TRUE(c);
  EXPECT_EQ(c->drive, 2);
  EXPECT_EQ(c->directory, "");
}

// What people who know DOS type: the drive letter with its colon, and y or n for yes or no.
TEST(Options, DosHabits) {
  struct Row {
    std::vector<std::string> arguments;
    int drive;  // the drive given, 0 = A
    std::string path;
    bool write_protected;
  };
  const Row rows[] = {
      {{"--drive", "C:=/dos/c"}, 2, "/dos/c", false},
      {{"--drive=a:=fd.img"}, 0, "fd.img", false},
      {{"--drive", "B:=none"}, 1, "", false},
      {{"--drive", "C=/c", "--write-protect", "c:"}, 2, "/c", true},
  };
  // An empty path in a row stands for a drive given as none, and the expected kind is worked out
  // from that. So "B:=none" must leave the path empty and not store the word none as a directory.
  for (const Row& row : rows) {
    const ParsedOptions parsed = parse(row.arguments);
    ASSERT_EQ(parsed.error, "") << row.arguments[0];
    const DriveChoice& drive = parsed.options.drives[row.drive];
    EXPECT_EQ(drive.path, row.path) << row.arguments[0];
    EXPECT_EQ(drive.kind, row.path.empty() ? Kind::none : Kind::path) << row.arguments[0];
    EXPECT_EQ(drive.write_protected, row.write_protected) << row.arguments[0];
  }
  // An answer may be the letter or the whole word, in either case. Nothing in between is taken:
  // "ye" is refused below, although option names may be shortened.
  const struct {
    const char* answer;
    bool yes;
  } answers[] = {{"create=y", true},  {"create=Y", true},   {"create=n", false},
                 {"create=N", false}, {"create=YES", true}, {"create=No", false}};
  for (const auto& row : answers) {
    const ParsedOptions parsed = parse({"--answer", row.answer});
    ASSERT_EQ(parsed.error, "") << row.answer;
    EXPECT_EQ(parsed.options.answers->create, row.yes) << row.answer;
  }
  // Just one colon after the letter is dropped, so a second colon is an error, and so is a colon
  // without a letter.
  for (const char* refused : {"--drive=C::=/c", "--drive=:=/c", "--answer=create=ye"})
    EXPECT_NE(parse({refused}).error, "") << refused;
}

// Among the rules held here: a drive given twice is refused whatever the case of its letter, so
// the last one does not silently win; an environment variable that is set but empty is an error
// and does not count as unset; --mono accepts mode 7 but not mode 3; and --demo goes with neither
// --drive nor --start. In a group such as "-hx" only the unknown letter is named.
TEST(Options, BadCommandLines) {
  const struct {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    // Only a part of the message is compared, so the wording around it may change. An ambiguous
    // prefix must still list its candidates in the order shown: "--d" gives --drive, --demo,
    // --dry-run, while "--dr" drops --demo.
    const char* error_part;
  } rows[] = {
      {{"--frobnicate"}, {}, "unknown option --frobnicate"},
      {{"-x"}, {}, "unknown option -x"},
      {{"C=/dos"}, {}, "unexpected argument C=/dos"},
      {{"--mono", "stray"}, {}, "unexpected argument stray"},
      {{"-"}, {}, "unexpected argument -"},
      {{"--keys"}, {}, "--keys needs a SCRIPT"},
      {{"--keys-file"}, {}, "--keys-file needs a FILE"},
      {{"--keys", "a", "--keys-file", "f"}, {}, "give the keys once"},
      {{"--drive"}, {}, "--drive needs"},
      {{"--drive", "D=/dos"}, {}, "L=DIR, L=FILE or L=DEVICE"},
      {{"--drive", "C"}, {}, "L=DIR, L=FILE or L=DEVICE"},
      {{"--drive", "C="}, {}, "the directory, file or device is missing"},
      {{"--drive", "C=/a", "--drive", "c=/b"}, {}, "twice"},
      {{"--write-protect"}, {}, "drive letter"},
      {{"--write-protect", "D"}, {}, "drive letter"},
      {{"--video-mode", "256"}, {}, "0 to 255"},
      {{"--video-mode", "three"}, {}, "0 to 255"},
      {{"--video-mode"}, {}, "0 to 255"},
      {{"--mono", "--video-mode", "3"}, {}, "--mono"},
      {{"--demo", "--drive", "C=/x"}, {}, "--demo"},
      {{"--mono=yes"}, {}, "--mono takes no value"},
      {{"--help=x"}, {}, "--help takes no value"},
      {{"--frob=1"}, {}, "unknown option --frob"},
      {{"-hx"}, {}, "unknown option -x"},
      {{"--mono", "-x"}, {}, "unknown option -x"},
      {{"--driv"}, {}, "--drive needs"},
      {{"--d", "C=/x"}, {}, "option --d is ambiguous: it may be --drive, --demo, --dry-run"},
      {{"--dr"}, {}, "option --dr is ambiguous: it may be --drive, --dry-run"},
      {{"--k=x"}, {}, "option --k is ambiguous: it may be --keys, --keys-file"},
      {{"--start"}, {}, "--start needs a drive"},
      {{"--start", "TARPIN"}, {}, "--start needs a drive"},
      {{"--start", "D:\\"}, {}, "--start needs a drive"},
      {{"--demo", "--start", "C:\\"}, {}, "leave out --start"},
      {{}, {{"QUORVEL_DRIVE_C", ""}}, "QUORVEL_DRIVE_C is empty"},
  };
  for (const auto& row : rows) {
    // The environment is empty in every row but the last, whose fault lies in a variable and not
    // in an argument.
    const ParsedOptions parsed = parse(row.arguments, row.environment);
    EXPECT_NE(parsed.error.find(row.error_part), std::string::npos)
        << "error \"" << parsed.error << "\" should contain \"" << row.error_part << "\"";
  }
}

}  // namespace
}  // namespace command_line
