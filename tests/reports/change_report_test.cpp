// The dry run's report: diff -u hunks and labels, created and removed files, line ends, code page
// 437, attribute lines. The end-to-end table compares whole reports with diff -u itself.
#include "reports/change_report.h"

#include <gtest/gtest.h>

namespace reports {
namespace {

std::vector<std::uint8_t> bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

emulator::FileVersion version(const std::string& text, std::uint16_t attributes = 0) {
  return {attributes, bytes(text)};
}

TEST(ChangeReport, FilesAndAttributes) {
  const struct {
    emulator::FileChange change;
    const char* report;
  } rows[] = {
      {{"NEW.TXT", std::nullopt, version("a\r\nb")},
       "--- /dev/null\n+++ C:\\NEW.TXT\n"
       "@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {{"EMPTY", std::nullopt, version("")}, "--- /dev/null\n+++ C:\\EMPTY\n"},
      {{"SUB\\OLD.TXT", version("x\r\n"), std::nullopt},
       "--- C:\\SUB\\OLD.TXT\n+++ /dev/null\n@@ -1 +0,0 @@\n-x\n"},
      {{"A", version("x\r\n", 0x21), version("x\r\n", 0x07)}, "attributes C:\\A: RA -> RHS\n"},
      {{"A", version("x\r\n", 0x00), version("y\r\n", 0x20)},
       "--- C:\\A\n+++ C:\\A\n@@ -1 +1 @@\n-x\n+y\nattributes C:\\A: none -> A\n"},
      // Line ends and a Ctrl-Z end marker, which no line shows, are told once for the file.
      {{"A", version("x\ny\n"), version("x\r\ny\r\n")}, "line ends C:\\A: LF -> CR LF\n"},
      {{"A", version("x\r\ny\n"), version("x\r\ny\r\n")}, "line ends C:\\A: mixed -> CR LF\n"},
      {{"A", version("x\r\ny"), version("x\r\ny\r\n")},
       "line ends C:\\A: CR LF, none after the last line -> CR LF\n"},
      {{"A", version("x\r\n\x1A"), version("x\r\n")}, "end of file C:\\A: Ctrl-Z -> none\n"},
      {{"A", version("x\r\n\x1Ajunk"), version("x\r\n")},
       "end of file C:\\A: Ctrl-Z and 4 bytes after it -> none\n"},
      {{"A", version("x\n\x1A"), version("y\r\n")},
       "--- C:\\A\n+++ C:\\A\n@@ -1 +1 @@\n-x\n+y\n"
       "line ends C:\\A: LF -> CR LF\nend of file C:\\A: Ctrl-Z -> none\n"},
      // Code page 437 in UTF-8, tabs kept, control codes as their glyphs.
      {{"A", std::nullopt, version("\x94\xE1\t\x01")},
       "--- /dev/null\n+++ C:\\A\n@@ -0,0 +1 @@\n+\xC3\xB6\xC3\x9F\t\xE2\x98\xBA\n"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(change_report('C', {row.change}), row.report) << row.change.path;
}

TEST(ChangeReport, HunksTakeThreeLinesOfContextAndJoinAcrossSix) {
  std::string before, six_apart, seven_apart;
  for (int i = 1; i <= 20; ++i)
    before.append("L").append(std::to_string(i)).append("\n");
  auto with = [&](int first, int second) {
    std::string s = before;
    s.replace(s.find(std::string("L").append(std::to_string(second)).append("\n")), 0, "NEW\n");
    s.replace(s.find(std::string("L").append(std::to_string(first)).append("\n")), 0, "NEW\n");
    return s;
  };
  six_apart = with(5, 11);
  seven_apart = with(5, 12);
  EXPECT_EQ(unified_diff(bytes(before), bytes(six_apart)),
            "@@ -2,12 +2,14 @@\n L2\n L3\n L4\n+NEW\n L5\n L6\n L7\n L8\n L9\n L10\n+NEW\n L11\n"
            " L12\n L13\n");
  EXPECT_EQ(unified_diff(bytes(before), bytes(seven_apart)),
            "@@ -2,6 +2,7 @@\n L2\n L3\n L4\n+NEW\n L5\n L6\n L7\n"
            "@@ -9,6 +10,7 @@\n L9\n L10\n L11\n+NEW\n L12\n L13\n L14\n");
}

TEST(ChangeReport, ManyChangesStillGiveATrueDiff) {
  // Every line changed: the stretch is shown removed whole, then added whole, as diff -u does.
  std::string before, after;
  for (int i = 0; i < 3000; ++i) {
    before.append("a").append(std::to_string(i)).append("\n");
    after.append("b").append(std::to_string(i)).append("\n");
  }
  const std::string diff = unified_diff(bytes("same\n" + before), bytes("same\n" + after));
  EXPECT_TRUE(diff.starts_with("@@ -1,3001 +1,3001 @@\n same\n-a0\n")) << diff.substr(0, 80);
  EXPECT_NE(diff.find("-a2999\n+b0\n"), std::string::npos);
}

}  // namespace
}  // namespace reports
