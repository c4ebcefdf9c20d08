// Writing text lines: CR LF, numbers, the buffer, full disks, first errors.
#include <gtest/gtest.h>

#include "runtime/text_file.h"
#include "runtime/text_file_test_support.h"

namespace runtime {
namespace {

class Writing : public test_support::TextFiles {
 protected:
  // Binds and creates the fixture's file, so anything already under that name is emptied. The
  // check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  FileVar& writing(const char* name) {
    bind(file_, name);
    EXPECT_EQ(open_for_writing(file_), 0) << name;
    return file_;
  }
};

TEST_F(Writing, LinesEndWithCrLf) {
  start();
  FileVar& f = writing("C:\\OUT.TXT");
  // The arguments are written in order with nothing between them; the blank before the 2 is the '
  // ' argument.
  EXPECT_EQ(write_line(f, "REM ", make_string("one"), ' ', int32_t{2}), 0);
  EXPECT_EQ(write_line(f), 0);
  EXPECT_EQ(write(f, "no line end"), 0);
  EXPECT_EQ(close(f), 0);
  EXPECT_EQ(on_disk("OUT.TXT"), "REM one 2\r\n\r\nno line end");
}

TEST_F(Writing, NumbersAreDecimalWithoutPadding) {
  struct Case {
    int32_t number;
    const char* text;
  };
  // The lowest number is written as a subtraction because 2147483648 does not fit a 32-bit int. It
  // has no positive counterpart, so a conversion that simply negates first would overflow.
  const Case cases[] = {{0, "0"},
                        {7, "7"},
                        {-1, "-1"},
                        {1234, "1234"},
                        {2147483647, "2147483647"},
                        {-2147483647 - 1, "-2147483648"}};
  start();
  FileVar& f = writing("C:\\OUT.TXT");
  std::string expected;
  for (const Case& c : cases) {
    EXPECT_EQ(write_line(f, c.number), 0);
    expected += std::string(c.text) + "\r\n";
  }
  EXPECT_EQ(close(f), 0);
  EXPECT_EQ(on_disk("OUT.TXT"), expected);
}

// Output reaches the disk when the 128-byte buffer is full and when the file is closed; the end
// of a write statement does not write a disk file.
TEST_F(Writing, TheDiskSeesTheBufferOnlyWhenFullOrClosed) {
  start();
  FileVar& f = writing("C:\\OUT.TXT");
  const std::string first(127, 'a');
  EXPECT_EQ(write(f, first.c_str()), 0);
  EXPECT_EQ(on_disk("OUT.TXT"), "");
  // The 128th character fills the buffer and sends it to the disk at once, without waiting for a
  // 129th.
  EXPECT_EQ(write(f, 'b'), 0);
  EXPECT_EQ(on_disk("OUT.TXT"), first + "b");
  // "c", CR and LF are three characters in the emptied buffer, so the disk stays as it was until
  // close.
  EXPECT_EQ(write_line(f, "c"), 0);
  EXPECT_EQ(on_disk("OUT.TXT"), first + "b");
  EXPECT_EQ(close(f), 0);
  EXPECT_EQ(on_disk("OUT.TXT"), first + "bc\r\n");
}

TEST_F(Writing, CreatingEmptiesAnExistingFile) {
  start({{"OUT.TXT", "old contents"}});
  FileVar& f = writing("C:\\OUT.TXT");
  // The old contents go when the file is opened, before anything is written.
  EXPECT_EQ(on_disk("OUT.TXT"), "");
  EXPECT_EQ(write(f, "new"), 0);
  EXPECT_EQ(close(f), 0);
  EXPECT_EQ(on_disk("OUT.TXT"), "new");
}

TEST_F(Writing, AFullDiskGivesAWriteError) {
  struct Case {
    const char* what;
    int characters;  // written before the file is closed
    uint16_t write_error;
    uint16_t close_error;
  };
  // With 50 bytes free, 128 characters fill the buffer and fail inside write, leaving nothing for
  // close to report. 60 stay in the buffer, so the error first shows at close. 50 fit exactly.
  const Case cases[] = {
      {"the buffer fills beyond the free space", 128, error_disk_write, 0},
      {"close writes beyond the free space", 60, 0, error_disk_write},
      {"everything fits", 50, 0, 0},
  };
  for (const Case& c : cases) {
    start({}, [](tests::Scenario& s) { s.drive('C').free_bytes = 50; });
    FileVar& f = writing("C:\\OUT.TXT");
    EXPECT_EQ(write(f, std::string(c.characters, 'x').c_str()), c.write_error) << c.what;
    EXPECT_EQ(close(f), c.close_error) << c.what;
    // The file counts as closed even when close itself returns the error.
    EXPECT_EQ(f.mode, FileMode::closed) << c.what;
  }
}

TEST_F(Writing, AWriteStatementStopsAtItsFirstError) {
  start({}, [](tests::Scenario& s) { s.drive('C').free_bytes = 10; });
  FileVar& f = writing("C:\\OUT.TXT");
  const std::string full(128, 'x');
  // The first argument fills the buffer, and sending its 128 bytes to a disk with room for 10
  // fails.
  EXPECT_EQ(write(f, full.c_str(), "more"), error_disk_write);
  // The failed buffer is dropped, not kept for another try: position is back at 0, where "more"
  // would have made it 4, and close below finds nothing to write.
  EXPECT_EQ(f.position, 0);  // "more" was not written after the failure
  EXPECT_EQ(close(f), 0);
}

TEST_F(Writing, WritingNeedsAFileOpenForWriting) {
  start({{"IN.TXT", "x"}});
  // A separate variable, since writing() would open the file and empty it; here it must first be
  // bound but not open.
  FileVar f{};
  bind(f, "C:\\IN.TXT");
  EXPECT_EQ(write(f, "x"), error_file_not_open);
  EXPECT_EQ(write_line(f), error_file_not_open);
  EXPECT_EQ(end_write(f), error_file_not_open);
  ASSERT_EQ(open_for_reading(f), 0);
  EXPECT_EQ(write(f, "x"), error_not_for_output);
  EXPECT_EQ(write_line_end(f), error_not_for_output);
  EXPECT_EQ(end_write(f), error_not_for_output);
  EXPECT_EQ(close(f), 0);
  // The refused writes left nothing in the buffer that close could have put over the contents.
  EXPECT_EQ(on_disk("IN.TXT"), "x");
}

}  // namespace
}  // namespace runtime
