// quorvel's command line and environment: defaults, drives, video modes, flags, scripts.
#include "terminal/options.h"

#include <gtest/gtest.h>

#include <map>

namespace terminal {
namespace {

using Kind = DriveChoice::Kind;

// Runs parse_options against a map instead of the process environment, so variables set on the
// test machine can't change a result. Both parameters are taken by value, which lets a test pass
// braced lists.
ParsedOptions parse(std::vector<std::string> arguments,
                    std::map<std::string, std::string> environment = {}) {
  return parse_options(arguments, [&](const char* name) -> const char* {
    auto found = environment.find(name);
    // An absent name gives nullptr, while a variable set to nothing gives an empty string;
    // BadCommandLines relies on that difference. The pointer leads into the map parameter and is
    // valid only until parse returns.
    return found == environment.end() ? nullptr : found->second.c_str();
  });
}

TEST(Options, DefaultsWithoutArguments) {
  const ParsedOptions parsed = parse({});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.video_mode, 3);
  EXPECT_FALSE(parsed.options.mono || parsed.options.demo || parsed.options.help);
  for (const DriveChoice& drive : parsed.options.drives)
    EXPECT_EQ(drive.kind, Kind::unset);
}

TEST(Options, Drives) {
  // Both spellings of an option, with a space or with an equals sign, and both cases of the drive
  // letter are mixed here. The value is split at its first equals sign only, so B=x=y names the
  // directory x=y.
  const ParsedOptions parsed = parse({"--drive", "C=/dos/c", "--drive=a=none", "--drive", "B=x=y",
                                      "--write-protect", "c", "--write-protect=A"});
  ASSERT_EQ(parsed.error, "");
  const auto& drives = parsed.options.drives;
  // Drives are indexed by letter, A being 0. Write protection is kept apart from the kind, so A
  // can be none and still be marked protected.
  EXPECT_EQ(drives[0].kind, Kind::none);
  EXPECT_TRUE(drives[0].write_protected);
  EXPECT_EQ(drives[1].kind, Kind::directory);
  EXPECT_EQ(drives[1].directory, "x=y");
  EXPECT_FALSE(drives[1].write_protected);
  EXPECT_EQ(drives[2].kind, Kind::directory);
  EXPECT_EQ(drives[2].directory, "/dos/c");
  EXPECT_TRUE(drives[2].write_protected);
}

TEST(Options, EnvironmentGivesDrivesAndOptionsWin) {
  // Drive C comes from both sources. That is no duplicate, unlike two --drive options for one
  // letter, which BadCommandLines expects to fail.
  const ParsedOptions parsed =
      parse({"--drive", "C=/from/option"}, {{"QUORVEL_DRIVE_A", "/from/env/a"},
                                            {"QUORVEL_DRIVE_B", "none"},
                                            {"QUORVEL_DRIVE_C", "/from/env/c"}});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.drives[0].directory, "/from/env/a");
  EXPECT_EQ(parsed.options.drives[1].kind, Kind::none);
  EXPECT_EQ(parsed.options.drives[2].directory, "/from/option");
}

TEST(Options, VideoModes) {
  // The mode may be decimal, hexadecimal with 0x, or hexadecimal with a trailing h: 19 and 0x13
  // are the same mode, and 12h is 18. --mono brings mode 7 with it, but mode 7 alone leaves mono
  // false.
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
    // A failed ASSERT leaves the whole test, so the rows after it are not tried; the EXPECT lines
    // below let the loop go on.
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
}

TEST(Options, KeyScripts) {
  EXPECT_EQ(parse({"--keys", "c{Enter}"}).options.keys, "c{Enter}");
  // With the equals sign a script may begin with a dash and is not taken for an option.
  EXPECT_EQ(parse({"--keys=-x"}).options.keys, "-x");
  // An empty script still counts as given: it compares equal to "", whereas without the option
  // keys tests as false.
  EXPECT_EQ(parse({"--keys", ""}).options.keys, "");
  EXPECT_EQ(parse({"--keys-file", "/tmp/k"}).options.keys_file, "/tmp/k");
  EXPECT_FALSE(parse({}).options.keys || parse({}).options.keys_file);
}

TEST(Options, DoubleDashEndsTheOptions) {
  const ParsedOptions parsed = parse({"--mono", "--"});
  EXPECT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.options.mono);
  // After the double dash --mono is a plain argument, and since plain arguments are refused, the
  // error names it as unexpected.
  EXPECT_EQ(parse({"--", "--mono"}).error, "unexpected argument --mono");
}

TEST(Options, StartPlace) {
  EXPECT_EQ(parse({}).options.start, "");
  // The place is kept as typed, with the drive letter still in lower case. A drive alone is
  // enough, but a directory without a drive is refused, as BadCommandLines shows.
  EXPECT_EQ(parse({"--start", "a:\\TARPIN"}).options.start, "a:\\TARPIN");
  EXPECT_EQ(parse({"--start=C:"}).options.start, "C:");
}

TEST(Options, BadCommandLines) {
  // Besides unknown and incomplete options, the rows cover combinations that exclude each other:
  // --keys with --keys-file, --mono with a mode other than 7, and --demo with --drive or --start.
  // The last row has no arguments at all, so its error can come only from the environment.
  const struct {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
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
      {{"--drive", "D=/dos"}, {}, "A=DIR"},
      {{"--drive", "C"}, {}, "A=DIR"},
      {{"--drive", "C="}, {}, "directory is missing"},
      {{"--drive", "C=/a", "--drive", "c=/b"}, {}, "twice"},
      {{"--write-protect"}, {}, "drive letter"},
      {{"--write-protect", "D"}, {}, "drive letter"},
      {{"--video-mode", "256"}, {}, "0 to 255"},
      {{"--video-mode", "three"}, {}, "0 to 255"},
      {{"--video-mode"}, {}, "0 to 255"},
      {{"--mono", "--video-mode", "3"}, {}, "--mono"},
      {{"--demo", "--drive", "C=/x"}, {}, "--demo"},
      {{"--mono=yes"}, {}, "takes no value"},
      {{"--start"}, {}, "--start needs a drive"},
      {{"--start", "TARPIN"}, {}, "--start needs a drive"},
      {{"--start", "D:\\"}, {}, "--start needs a drive"},
      {{"--demo", "--start", "C:\\"}, {}, "leave out --start"},
      {{}, {{"QUORVEL_DRIVE_C", ""}}, "QUORVEL_DRIVE_C is empty"},
  };
  for (const auto& row : rows) {
    const ParsedOptions parsed = parse(row.arguments, row.environment);
    // Only part of the message is compared, which leaves the rest of the wording free. No
    // error_part is empty, so a command line that parses without error fails here.
    EXPECT_NE(parsed.error.find(row.error_part), std::string::npos)
        << "error \"" << parsed.error << "\" should contain \"" << row.error_part << "\"";
  }
}

}  // namespace
}  // namespace terminal
