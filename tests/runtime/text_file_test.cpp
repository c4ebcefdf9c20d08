// Text files bound to names: opening, reopening, closing, erasing, errors.
#include <gtest/gtest.h>

#include "emulator/core/emulator.h"
#include "emulator/testing/testing.h"
#include "runtime/text_file.h"
#include "runtime/text_file_test_support.h"

namespace runtime {
namespace {

using test_support::read_all_lines;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Files : public test_support::TextFiles {};

TEST_F(Files, BindingRecordsAtMost79CharactersAndMakesAClosedFile) {
  struct Case {
    std::string name;
    std::string bound;
  };
  // 79 characters are kept whole, and 100 are cut to the first 79 without an error.
  const Case cases[] = {
      {"C:\\CONFIG.SYS", "C:\\CONFIG.SYS"},
      {"", ""},
      {std::string(79, 'N'), std::string(79, 'N')},
      {std::string(100, 'N'), std::string(79, 'N')},
  };
  for (const Case& c : cases) {
    // Both forms of bind, from C text and from a string of the program, must leave the variable in
    // the same state.
    FileVar from_text{};
    bind(from_text, c.name.c_str());
    FileVar from_string{};
    bind(from_string, make_string(c.name.c_str()));
    for (const FileVar* f : {&from_text, &from_string}) {
      EXPECT_EQ(std::string(f->name), c.bound);
      EXPECT_EQ(f->mode, FileMode::closed);
      EXPECT_EQ(f->capacity, text_buffer_size);
      EXPECT_EQ(f->buffer, f->own_buffer);
      EXPECT_NE(f->open, nullptr);
    }
  }
}

TEST_F(Files, OpeningFailsWithDosErrorsAndLeavesTheFileClosed) {
  struct Case {
    const char* name;
    bool for_writing;
    uint16_t error;
  };
  // DOS answers 2 when only the file is missing and 3 when the path is, and creating a file in a
  // missing directory gives 3 as well. No drive Q: is set up, which also counts as a missing path.
  const Case cases[] = {
      {"C:\\MISSING.TXT", false, 2},
      {"C:\\NODIR\\MISSING.TXT", false, 3},
      {"C:\\NODIR\\NEW.TXT", true, 3},
      {"Q:\\X.TXT", false, 3},
  };
  start();
  for (const Case& c : cases) {
    FileVar f{};
    bind(f, c.name);
    EXPECT_EQ(c.for_writing ? open_for_writing(f) : open_for_reading(f), c.error) << c.name;
    EXPECT_EQ(f.mode, FileMode::closed) << c.name;
    // A failed open must leave nothing to close, and the count after the loop shows that none of
    // the rows kept a DOS handle.
    EXPECT_EQ(close(f), error_file_not_open) << c.name;
  }
  EXPECT_EQ(emulator::testing::open_handles(), 0);
}

TEST_F(Files, AVariableNeverBoundCannotBeOpened) {
  start();
  // All zero, so there is no open function to call; both ways of opening must notice that and
  // return an error.
  FileVar f{};
  EXPECT_EQ(open_for_reading(f), error_not_bound);
  EXPECT_EQ(open_for_writing(f), error_not_bound);
  EXPECT_EQ(f.mode, FileMode::closed);
}

TEST_F(Files, ReopeningStartsAgainFromTheFirstLineWithoutLosingAHandle) {
  start({{"IN.TXT", "one\r\ntwo\r\n"}});
  FileVar& f = reading("C:\\IN.TXT");
  BoundedString line{};
  ASSERT_EQ(read_line(f, line), 0);
  ASSERT_EQ(close(f), 0);
  // The binding outlasts the close, so no new bind is needed, and reading starts at "one" although
  // that line had been read before.
  ASSERT_EQ(open_for_reading(f), 0);
  EXPECT_EQ(read_all_lines(f), (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(open_for_reading(f), 0);  // open again while open: the old handle is closed
  // One handle and not two: a second open that forgot the first would leave it taken until the
  // program ends.
  EXPECT_EQ(emulator::testing::open_handles(), 1);
  EXPECT_EQ(read_all_lines(f), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(close(f), 0);
  EXPECT_EQ(emulator::testing::open_handles(), 0);
}

TEST_F(Files, CloseReportsTheFirstErrorAndClosesAnyway) {
  start();
  FileVar f{};
  bind(f, "C:\\OUT.TXT");
  ASSERT_EQ(open_for_writing(f), 0);
  ASSERT_EQ(write(f, "x"), 0);
  // Set only after the write has succeeded: the "x" is still in the buffer, so function 40h is
  // first needed by close. Both the write and the closing of the handle (3Eh) then fail, and the
  // earlier error, 29, is the one returned.
  emulator::testing::fail_function(0x40, 29);  // write fault
  emulator::testing::fail_function(0x3E, 6);   // invalid handle
  EXPECT_EQ(close(f), 29);
  EXPECT_EQ(f.mode, FileMode::closed);
  EXPECT_EQ(close(f), error_file_not_open);
}

TEST_F(Files, EraseRemovesTheBoundFile) {
  start({{"OLD.TXT", "x"}});
  FileVar f{};
  bind(f, "C:\\OLD.TXT");
  EXPECT_EQ(erase(f), 0);
  EXPECT_FALSE(pc_->drives().exists('C', "OLD.TXT"));
  // Erasing does not unbind the variable, so the second call asks DOS for the same name and gets
  // "file not found".
  EXPECT_EQ(erase(f), 2);
}

TEST_F(Files, RenameMovesTheFileAndBindsTheNewName) {
  start({{"CONFIG.SYS", "old"}, {"TMPCFG.$$$", "new"}});
  FileVar f{};
  bind(f, "C:\\CONFIG.SYS");
  EXPECT_EQ(rename(f, make_string("C:\\CONFIG.TRP")), 0);
  // The variable follows the file, so later requests through it use the new name.
  EXPECT_EQ(std::string(f.name), "C:\\CONFIG.TRP");
  EXPECT_EQ(on_disk("CONFIG.TRP"), "old");
  EXPECT_FALSE(pc_->drives().exists('C', "CONFIG.SYS"));

  FileVar temp{};
  bind(temp, "C:\\TMPCFG.$$$");
  // A name that is taken: DOS refuses, and the variable keeps its name.
  EXPECT_EQ(rename(temp, make_string("C:\\CONFIG.TRP")), 5);
  EXPECT_EQ(std::string(temp.name), "C:\\TMPCFG.$$$");
  // This works only because the first rename freed the name CONFIG.SYS, so the two renames cannot
  // change places.
  EXPECT_EQ(rename(temp, make_string("C:\\CONFIG.SYS")), 0);
  EXPECT_EQ(on_disk("CONFIG.SYS"), "new");
  EXPECT_EQ(on_disk("CONFIG.TRP"), "old");
}

// Looks at the variables as the program loads them, without start(). A test that opened either
// stream in this process and left it open would make this one fail.
TEST_F(Files, TheStandardStreamsStartClosed) {
  EXPECT_EQ(input.mode, FileMode::closed);
  EXPECT_EQ(output.mode, FileMode::closed);
}

}  // namespace
}  // namespace runtime
