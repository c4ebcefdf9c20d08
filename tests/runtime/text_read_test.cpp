// Reading text lines: line ends, Ctrl-Z, long lines, read failures.
#include <gtest/gtest.h>

#include "emulator/core/emulator.h"
#include "emulator/testing/testing.h"
#include "runtime/text_file.h"
#include "runtime/text_file_test_support.h"

namespace runtime {
namespace {

using test_support::read_all_lines;
using test_support::text_of;

class Reading : public test_support::TextFiles {};

TEST_F(Reading, LinesEndAtCrCrLfOrLfAndCtrlZEndsTheFile) {
  struct Case {
    const char* what;
    std::string contents;
    std::vector<std::string> lines;
  };
  const std::string a127(127, 'a');
  const Case cases[] = {
      {"CR", "one\rtwo\r", {"one", "two"}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone LF", "one\ntwo\nthree\n", {"one", "two", "three"}},
      {"LF CR is two line ends", "one\n\rtwo", {"one", "", "two"}},
      {"CR CR is two line ends", "one\r\rtwo", {"one", "", "two"}},
      {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"Ctrl-Z in the middle of a line", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"Ctrl-Z after a line end", "one\r\n\x1Atwo\r\n", {"one"}},
      {"Ctrl-Z first", "\x1A\r\none\r\n", {}},
      {"last line without line end", "one\r\ntwo", {"one", "two"}},
      {"empty file", "", {}},
      {"one empty line", "\r\n", {""}},
      {"empty lines kept", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"CR LF split by the buffer's end", a127 + "\r\nnext\r\n", {a127, "next"}},
      {"lines across many buffers",
       std::string(300, 'x') + "\r\n" + std::string(200, 'y'),
       {std::string(255, 'x'), std::string(200, 'y')}},
      {"NUL and Tab are characters", std::string("a\0\tb\r\n", 5), {std::string("a\0\tb", 4)}},
  };
  for (const Case& c : cases) {
    start({{"IN.TXT", c.contents}});
    FileVar& f = reading("C:\\IN.TXT");
    EXPECT_EQ(read_all_lines(f), c.lines) << c.what;
    EXPECT_TRUE(at_end(f)) << c.what;
    EXPECT_EQ(close(f), 0) << c.what;
  }
}

// Line ends and control characters at every place of a machine word and of the buffer: lines of
// every length from 1 to 40 (an empty line after a CR would make CR LF) of letters, blanks, tabs
// and other control characters, each ended by CR, LF or CR LF in turn.
TEST_F(Reading, LineEndsAreFoundAtEveryPlace) {
  const char fillers[] = {'x', ' ', '\t', '\x01', '\x1F', '\x7F', '\x80', '\xFF'};
  const char* const ends[] = {"\r", "\n", "\r\n"};
  std::string contents;
  std::vector<std::string> lines;
  int turn = 0;
  for (char filler : fillers) {
    for (int length = 1; length <= 40; ++length) {
      std::string line(length, filler);
      line[length / 2] = 'm';
      contents += line + ends[turn++ % 3];
      lines.push_back(line);
    }
  }
  start({{"IN.TXT", contents}});
  FileVar& f = reading("C:\\IN.TXT");
  EXPECT_EQ(read_all_lines(f), lines);
}

// Reading goes through the 128-byte buffer whatever the lines are like: one read request per 128
// bytes, and one more that finds the end (the file's last line is ended, so that no look for an
// LF after a last CR comes on top).
TEST_F(Reading, OneReadRequestPer128BytesAndOneThatFindsTheEnd) {
  for (const std::size_t size : {1, 2, 127, 128, 129, 255, 256, 300, 1000}) {
    std::string contents;
    for (int n = 0; contents.size() < size; ++n)
      contents += std::string(n % 300, 'r') + (n % 2 ? "\r\n" : "\n");
    contents.resize(size - 1);
    contents += '\n';
    start({{"IN.TXT", contents}});
    FileVar& f = reading("C:\\IN.TXT");
    const int before = emulator::testing::file_requests();
    read_all_lines(f);
    EXPECT_EQ(emulator::testing::file_requests() - before, static_cast<int>((size + 127) / 128 + 1))
        << size << " bytes";
    EXPECT_EQ(close(f), 0);
  }
}

TEST_F(Reading, CtrlZEndsTheFileAtEveryPlace) {
  for (int length = 0; length <= 17; ++length) {
    const std::string line(length, 'z');
    start({{"IN.TXT", "first\r\n" + line + "\x1A" + "after\r\n"}});
    FileVar& f = reading("C:\\IN.TXT");
    const std::vector<std::string> expected =
        length == 0 ? std::vector<std::string>{"first"} : std::vector<std::string>{"first", line};
    EXPECT_EQ(read_all_lines(f), expected) << length;
    EXPECT_EQ(close(f), 0);
  }
}

TEST_F(Reading, ReadLineKeeps255CharactersAndSkipsTheRestOfTheLine) {
  std::string long_line;
  for (int i = 0; i < 300; ++i)
    long_line += static_cast<char>('A' + i % 26);
  start({{"IN.TXT", long_line + "\r\nafter\r\n"}});
  FileVar& f = reading("C:\\IN.TXT");
  BoundedString line{};
  ASSERT_EQ(read_line(f, line), 0);
  EXPECT_EQ(text_of(line), long_line.substr(0, 255));
  ASSERT_EQ(read_line(f, line), 0);
  EXPECT_EQ(text_of(line), "after");
  EXPECT_TRUE(at_end(f));
}

TEST_F(Reading, PiecesOfLongLinesSayWhetherTheLineEnded) {
  struct Piece {
    std::size_t length;
    bool line_ended;
  };
  struct Case {
    const char* what;
    std::string contents;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"300 characters",
       std::string(300, 'p') + "\r\nq\r\n",
       {{255, false}, {45, true}, {1, true}}},
      {"exactly 255 with CR LF", std::string(255, 'p') + "\r\nq\r\n", {{255, true}, {1, true}}},
      {"exactly 255 with lone LF", std::string(255, 'p') + "\nq", {{255, true}, {1, true}}},
      {"exactly 255 at the end of the file", std::string(255, 'p'), {{255, true}}},
      {"exactly 255 before Ctrl-Z", std::string(255, 'p') + "\x1Aq", {{255, true}}},
      {"510 characters", std::string(510, 'p') + "\r\n", {{255, false}, {255, true}}},
      {"256 characters", std::string(256, 'p'), {{255, false}, {1, true}}},
  };
  for (const Case& c : cases) {
    start({{"IN.TXT", c.contents}});
    FileVar& f = reading("C:\\IN.TXT");
    for (const Piece& expected : c.pieces) {
      ASSERT_FALSE(at_end(f)) << c.what;
      BoundedString piece{};
      bool line_ended = false;
      ASSERT_EQ(read_line_piece(f, piece, line_ended), 0) << c.what;
      EXPECT_EQ(piece.length, expected.length) << c.what;
      EXPECT_EQ(line_ended, expected.line_ended) << c.what;
    }
    EXPECT_TRUE(at_end(f)) << c.what;
  }
}

TEST_F(Reading, AtTheEndEveryReadGivesAnEmptyLine) {
  start({{"IN.TXT", "x\x1Ay"}});
  FileVar& f = reading("C:\\IN.TXT");
  BoundedString line{};
  ASSERT_EQ(read_line(f, line), 0);
  EXPECT_EQ(text_of(line), "x");
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(at_end(f));
    line.length = 9;
    EXPECT_EQ(read_line(f, line), 0);
    EXPECT_EQ(line.length, 0);
  }
}

// A read failure seen while looking ahead must not pass for the end of the file: the caller
// would take the rest of the file as missing.
TEST_F(Reading, AReadFailureIsReportedByTheNextReadAndIsNotTheEnd) {
  struct Case {
    const char* what;
    std::string contents;
    int lines_before;  // lines read before the next read of the disk fails
  };
  const std::string a126(126, 'a');
  const std::string a127(127, 'a');
  const Case cases[] = {
      {"failure at a line's start", a126 + "\r\nb\r\n", 1},
      {"failure looking for the LF after CR", a127 + "\r\nb\r\n", 1},
      {"failure within a line", std::string(100, 'a') + "\r\n" + std::string(100, 'b'), 1},
  };
  constexpr uint16_t read_fault = 30;
  for (const Case& c : cases) {
    start({{"IN.TXT", c.contents}});
    FileVar& f = reading("C:\\IN.TXT");
    BoundedString line{};
    ASSERT_FALSE(at_end(f)) << c.what;  // the first buffer is read here
    emulator::testing::fail_request(1, read_fault);
    for (int i = 0; i < c.lines_before; ++i)
      ASSERT_EQ(read_line(f, line), 0) << c.what;
    EXPECT_FALSE(at_end(f)) << c.what;
    EXPECT_EQ(read_line(f, line), read_fault) << c.what;
  }
}

TEST_F(Reading, AFailureSeenByAtEndIsReportedOnce) {
  start({{"IN.TXT", std::string(126, 'a') + "\r\nb\r\n"}});
  FileVar& f = reading("C:\\IN.TXT");
  BoundedString line{};
  ASSERT_EQ(read_line(f, line), 0);
  emulator::testing::fail_request(1, 30);
  EXPECT_FALSE(at_end(f));
  EXPECT_FALSE(at_end(f));  // still kept, not looked for again
  EXPECT_EQ(read_line(f, line), 30);
  // DOS reads again on the next request: the rest of the file comes.
  ASSERT_EQ(read_line(f, line), 0);
  EXPECT_EQ(text_of(line), "b");
  EXPECT_TRUE(at_end(f));
}

TEST_F(Reading, ReadingNeedsAFileOpenForReading) {
  start();
  FileVar f{};
  bind(f, "C:\\OUT.TXT");
  BoundedString line{};
  bool line_ended = false;
  EXPECT_EQ(read_line(f, line), error_file_not_open);
  EXPECT_EQ(read_line_piece(f, line, line_ended), error_file_not_open);
  EXPECT_TRUE(at_end(f));
  ASSERT_EQ(open_for_writing(f), 0);
  EXPECT_EQ(read_line(f, line), error_not_for_input);
  EXPECT_EQ(read_line_piece(f, line, line_ended), error_not_for_input);
  EXPECT_TRUE(at_end(f));
  EXPECT_EQ(close(f), 0);
}

}  // namespace
}  // namespace runtime
