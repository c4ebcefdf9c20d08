// The requests that take a name: create, open, delete, attributes and rename, with their refusals.
#include <sys/xattr.h>

#include <cstring>

#include "emulator/dos_test_support.h"
#include "emulator/testing/testing.h"

namespace emulator::dos_kernel::testing {
namespace {

// Returns the stored text, or "(none)" when the attribute cannot be read, which includes a value
// longer than the 63 bytes allowed for. getxattr adds no terminator, so the string is built from
// the returned size.
std::string xattr(const fs::path& path) {
  char text[64] = {};
  ssize_t size = ::getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text - 1);
  return size < 0 ? std::string("(none)") : std::string(text, static_cast<std::size_t>(size));
}

// Whether the host filesystem under `directory` keeps user extended attributes.
bool has_xattrs(const fs::path& directory) {
  // Tries it on a real file, since support depends on the filesystem and not only on the system.
  // The stream is a temporary, so the file is closed before the attribute is set, and the probe is
  // removed whatever the outcome.
  const fs::path probe = directory / "xattr-probe";
  std::ofstream(probe).put('x');
  bool supported = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return supported;
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave only the helper and the test would run on.
#define SKIP_WITHOUT_XATTRS()                                           \
  if (!has_xattrs(drive)) {                                             \
    GTEST_SKIP() << "the host filesystem keeps no extended attributes"; \
  }

struct FileRequests : DosTest {
  // A plain file, a read-only one and a directory, the entries most rows of a request's table
  // try.
  void put_file_read_only_and_directory() {
    put(drive / "FILE.TXT", "x");
    put(drive / "READONLY.TXT", "x");
    make_read_only(drive / "READONLY.TXT");
    fs::create_directory(drive / "DIR");
  }
};

// The whole round trip, with the second open in lower case to show that names match without regard
// to case.
TEST_F(FileRequests, CreateWriteCloseOpenReadGiveBackTheBytes) {
  Answer created = create("C:\\NEW.TXT");
  ASSERT_FALSE(created.carry);
  EXPECT_EQ(created.ax, 5);  // the first handle after the standard devices
  EXPECT_EQ(write(created.ax, "hello, world").ax, 12);
  EXPECT_FALSE(close(created.ax).carry);
  EXPECT_EQ(contents(drive / "NEW.TXT"), "hello, world");

  Answer opened = open("new.txt", 0);
  ASSERT_FALSE(opened.carry);
  char buffer[32] = {};
  // Of the 12 bytes, 5 are read first; asking for 32 then gives the remaining 7, and asking again
  // gives 0. End of file is a success with a count of 0, not an error, and stays so when repeated.
  EXPECT_EQ(read(opened.ax, buffer, 5).ax, 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(read(opened.ax, buffer, sizeof buffer).ax, 7);
  EXPECT_EQ(std::string(buffer, 7), ", world");
  EXPECT_EQ(read(opened.ax, buffer, sizeof buffer), (Answer{false, 0, 0}));
  EXPECT_EQ(read(opened.ax, buffer, sizeof buffer).ax, 0);
  EXPECT_FALSE(close(opened.ax).carry);
  EXPECT_EQ(emulator::testing::open_handles(), 0);
}

// The host may hold names in lower case. Create must find such a file, empty it and keep its host
// name, or one DOS name would stand for two host files.
TEST_F(FileRequests, CreateEmptiesAnExistingFileUnderItsHostName) {
  put(drive / "config.sys", "old contents");
  Answer created = create("C:\\CONFIG.SYS");
  ASSERT_FALSE(created.carry);
  close(created.ax);
  EXPECT_EQ(contents(drive / "config.sys"), "");
  EXPECT_FALSE(fs::exists(drive / "CONFIG.SYS"));  // no second file beside it
}

// Names are cut to 8 and 3 characters and put in upper case: longfilename.text becomes
// LONGFILE.TEX. A forward slash separates directories just as a backslash does.
TEST_F(FileRequests, CreatedNamesAreUpperCaseEightThree) {
  struct Row {
    const char* name;
    const char* host_name;
  };
  const Row rows[] = {
      {"new.txt", "NEW.TXT"},
      {"C:/longfilename.text", "LONGFILE.TEX"},
      {"c:\\Mixed.Cas", "MIXED.CAS"},
      {"TMPCFG.$$$", "TMPCFG.$$$"},
  };
  for (const Row& row : rows) {
    Answer created = create(row.name);
    ASSERT_FALSE(created.carry) << row.name;
    close(created.ax);
    EXPECT_TRUE(fs::is_regular_file(drive / row.host_name)) << row.name;
  }
}

// Error 3 covers a bad path, drive or name, wildcards included; error 5 covers a read-only file,
// an existing directory and the attributes 0x08 (volume label) and 0x10 (directory), which create
// cannot make.
TEST_F(FileRequests, CreateRefusals) {
  put(drive / "READONLY.TXT", "kept");
  make_read_only(drive / "READONLY.TXT");
  fs::create_directory(drive / "DIR");
  struct Row {
    const char* name;
    std::uint16_t attributes;
    std::uint16_t error;
  };
  const Row rows[] = {
      {"READONLY.TXT", 0, 5}, {"dir", 0, 5},      {"MISSING\\X.TXT", 0, 3},
      {"A*B.TXT", 0, 3},      {"A?.TXT", 0, 3},   {"C:\\DIR\\", 0, 3},
      {"X.TXT", 0x08, 5},     {"Y.TXT", 0x10, 5}, {"Q:\\X.TXT", 0, 3},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(create(row.name, row.attributes), failed(row.error)) << row.name;
  }
  // A refused create must fail before it empties the existing file.
  EXPECT_EQ(contents(drive / "READONLY.TXT"), "kept");
  EXPECT_FALSE(fs::exists(drive / "X.TXT"));
  EXPECT_EQ(emulator::testing::open_handles(), 0);
}

// The same fault can give another error than in create: a wildcard is 2 here, a file not found,
// but 3 there. Access 3 is no valid mode and gives 12 even though the file exists.
TEST_F(FileRequests, OpenAnswers) {
  put_file_read_only_and_directory();
  struct Row {
    const char* name;
    std::uint8_t access;
    bool carry;
    std::uint16_t error;
  };
  const Row rows[] = {
      {"FILE.TXT", 0, false, 0},
      {"file.txt", 2, false, 0},
      {"READONLY.TXT", 0, false, 0},
      {"READONLY.TXT", 1, true, 5},
      {"READONLY.TXT", 2, true, 5},
      {"MISSING.TXT", 0, true, 2},
      {"MISSING\\FILE.TXT", 0, true, 3},
      {"DIR", 0, true, 5},
      {"FILE.TXT", 3, true, 12},
      {"FILE*.TXT", 0, true, 2},
      {"", 0, true, 3},
      {"C:\\", 0, true, 3},
  };
  for (const Row& row : rows) {
    Answer a = open(row.name, row.access);
    EXPECT_EQ(a.carry, row.carry) << row.name << " access " << int(row.access);
    // Successful rows close their handle at once, so no row depends on files left open by an
    // earlier one.
    if (a.carry) {
      EXPECT_EQ(a.ax, row.error) << row.name;
    } else {
      EXPECT_FALSE(close(a.ax).carry);
    }
  }
}

// Two handles are open on one file at the same time, and each refuses the direction it was not
// opened for with error 5.
TEST_F(FileRequests, AccessModeDecidesBetweenReadingAndWriting) {
  put(drive / "FILE.TXT", "abc");
  char buffer[4];
  Answer reading = open("FILE.TXT", 0);
  Answer writing = open("FILE.TXT", 1);
  ASSERT_FALSE(reading.carry);
  ASSERT_FALSE(writing.carry);
  EXPECT_EQ(write(reading.ax, "x"), failed(5));
  EXPECT_EQ(read(writing.ax, buffer, 1), failed(5));
  // Opening for writing does not empty the file: one byte at position 0 turns "abc" into "Xbc".
  EXPECT_EQ(write(writing.ax, "X").ax, 1);
  close(reading.ax);
  close(writing.ax);
  EXPECT_EQ(contents(drive / "FILE.TXT"), "Xbc");
}

// A write of zero bytes sets the file's length to the current position. After reading 4 of the 10
// bytes the position is 4, so "0123" remains.
TEST_F(FileRequests, WritingNothingCutsTheFileAtTheCurrentPosition) {
  put(drive / "FILE.TXT", "0123456789");
  Answer h = open("FILE.TXT", 2);
  char buffer[4];
  ASSERT_EQ(read(h.ax, buffer, 4).ax, 4);
  EXPECT_EQ(write(h.ax, ""), (Answer{false, 0, 0}));
  close(h.ax);
  EXPECT_EQ(contents(drive / "FILE.TXT"), "0123");
}

// Handle 5 is the first one a file would get, but nothing is open yet, so it is as invalid as the
// larger numbers.
TEST_F(FileRequests, BadHandles) {
  char buffer[4];
  const std::uint16_t handles[] = {5, 19, 20, 0xFFFF};
  for (std::uint16_t h : handles) {
    EXPECT_EQ(close(h), failed(6)) << h;
    EXPECT_EQ(read(h, buffer, 4), failed(6)) << h;
    EXPECT_EQ(write(h, "x"), failed(6)) << h;
  }
  Answer created = create("X.TXT");
  ASSERT_FALSE(close(created.ax).carry);
  // A closed handle is free again, and closing it twice is error 6 rather than a silent success.
  EXPECT_EQ(close(created.ax), failed(6));
}

TEST_F(FileRequests, NullBuffersAreRefusedWithoutHarm) {
  put(drive / "FILE.TXT", "abc");
  Answer h = open("FILE.TXT", 2);
  EXPECT_EQ(read(h.ax, nullptr, 3), failed(5));
  // The write request is built by hand, with the buffer address left at zero. CX must not be 0
  // here, since a write of zero bytes would cut the file instead of using the buffer.
  machine::Registers r{};
  r.ah = 0x40;
  r.bx = h.ax;
  r.cx = 3;
  EXPECT_EQ(call(r), failed(5));
  // A null name is treated as a bad path, error 3, and for rename this holds for either name.
  EXPECT_EQ(create(nullptr), failed(3));
  EXPECT_EQ(open(nullptr, 0), failed(3));
  EXPECT_EQ(erase(nullptr), failed(3));
  EXPECT_EQ(get_attributes(nullptr), failed(3));
  EXPECT_EQ(rename(nullptr, "Y"), failed(3));
  EXPECT_EQ(rename("FILE.TXT", nullptr), failed(3));
  close(h.ax);
  EXPECT_EQ(contents(drive / "FILE.TXT"), "abc");
}

// The rows run in order on the same files: file.txt is erased successfully, and the next row then
// finds FILE.TXT gone. A device name such as NUL is refused with 5, like a directory or a
// read-only file.
TEST_F(FileRequests, Erase) {
  put_file_read_only_and_directory();
  struct Row {
    const char* name;
    Answer answer;
  };
  const Row rows[] = {
      {"MISSING.TXT", failed(2)}, {"MISSING\\X", failed(3)}, {"READONLY.TXT", failed(5)},
      {"DIR", failed(5)},         {"NUL", failed(5)},        {"file.txt", {}},
      {"FILE.TXT", failed(2)},
  };
  for (const Row& row : rows)
    EXPECT_EQ(erase(row.name), row.answer) << row.name;
  EXPECT_FALSE(fs::exists(drive / "FILE.TXT"));
  EXPECT_TRUE(fs::exists(drive / "READONLY.TXT"));
  EXPECT_TRUE(fs::is_directory(drive / "DIR"));
}

TEST_F(FileRequests, Rename) {
  // Makes A a directory on the host, so that a rename from C to A fails for crossing drives and
  // not for want of a medium. The reset makes DOS take up the new drive.
  config.drives[0] = {DriveKind::directory, (base / "a").string(), false, {}};
  fs::create_directory(base / "a");
  reset();
  put(drive / "config.sys", "old");
  put(drive / "CONFIG.TRP", "backup");
  put(drive / "TMPCFG.$$$", "new");
  fs::create_directories(drive / "DIR" / "SUB");
  struct Row {
    const char* from;
    const char* to;
    Answer answer;
  };
  // The refusals come first, while all files still have their first names; the successes then
  // build on one another. CONFIG.TRP becomes OLD.TRP, which frees its name for CONFIG.SYS, whose
  // name then goes to TMPCFG.$$$ and at last to DIR\CFG.NEW. A directory may be renamed where it
  // is, but not moved to another directory.
  const Row rows[] = {
      {"CONFIG.SYS", "A:\\CONFIG.TRP", failed(17)},
      {"CONFIG.SYS", "CONFIG.TRP", failed(5)},
      {"CONFIG.SYS", "config.sys", failed(5)},
      {"MISSING.TXT", "OTHER.TXT", failed(2)},
      {"MISSING\\X", "OTHER.TXT", failed(3)},
      {"CONFIG.SYS", "MISSING\\X", failed(3)},
      {"CONFIG.SYS", "A*B", failed(3)},
      {"DIR\\SUB", "MOVED", failed(5)},
      {"C:\\CONFIG.TRP", "C:\\OLD.TRP", {}},
      {"C:\\CONFIG.SYS", "C:\\CONFIG.TRP", {}},
      {"C:\\TMPCFG.$$$", "C:\\CONFIG.SYS", {}},
      {"dir\\sub", "dir\\other", {}},
      {"C:\\CONFIG.SYS", "DIR\\cfg.new", {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(rename(row.from, row.to), row.answer) << row.from << " -> " << row.to;
  }
  // Following the chain, "backup" is in OLD.TRP, "old" in CONFIG.TRP and "new" in DIR\CFG.NEW.
  EXPECT_EQ(contents(drive / "OLD.TRP"), "backup");
  EXPECT_EQ(contents(drive / "CONFIG.TRP"), "old");
  EXPECT_EQ(contents(drive / "DIR" / "CFG.NEW"), "new");
  EXPECT_TRUE(fs::is_directory(drive / "DIR" / "OTHER"));
  EXPECT_FALSE(fs::exists(drive / "TMPCFG.$$$"));
}

// Attributes come from several places: read-only (0x01) from the permissions, directory (0x10)
// from the kind of entry, and the others from the extended attribute. A file with neither gives 0.
TEST_F(FileRequests, GetAttributes) {
  SKIP_WITHOUT_XATTRS();
  put(drive / "FILE.TXT", "x");
  put(drive / "READONLY.TXT", "x");
  make_read_only(drive / "READONLY.TXT");
  put(drive / "HIDDEN.TXT", "x");
  // Written straight to the host, so that reading is tested without relying on set_attributes.
  // 0x22 is hidden (0x02) plus archive (0x20), stored as 4 characters of text without a
  // terminator.
  ASSERT_EQ(::setxattr((drive / "HIDDEN.TXT").c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
  fs::create_directories(drive / "DIR");
  struct Row {
    const char* name;
    bool carry;
    std::uint16_t ax;  // the attributes, or the error
  };
  const Row rows[] = {
      {"FILE.TXT", false, 0x00},
      {"readonly.txt", false, 0x01},
      {"HIDDEN.TXT", false, 0x22},
      {"DIR", false, 0x10},
      {"C:\\DIR\\.", false, 0x10},
      {"MISSING.TXT", true, 2},
      {"MISSING\\X", true, 3},
      {"", true, 3},
      {"A?", true, 2},
  };
  for (const Row& row : rows) {
    Answer a = get_attributes(row.name);
    EXPECT_EQ(a.carry, row.carry) << row.name;
    // On success AX holds the attributes as CX does, so one column serves for both attributes and
    // errors.
    EXPECT_EQ(a.ax, row.ax) << row.name;
    if (!a.carry) {
      EXPECT_EQ(a.cx, row.ax) << row.name;
    }
  }
}

// One file goes through all the rows, so each must also undo what the last one left. 0x23 splits
// into 0x01, which removes the write permission, and 0x22, stored as text; 0x04 then makes the
// file writable again.
TEST_F(FileRequests, SetAttributesKeepsReadOnlyInPermissionsAndTheRestInTheXattr) {
  SKIP_WITHOUT_XATTRS();
  const fs::path file = drive / "FILE.TXT";
  put(file, "x");
  struct Row {
    std::uint16_t attributes;
    bool writable;
    const char* xattr;
  };
  const Row rows[] = {
      {0x01, false, "(none)"}, {0x23, false, "0x22"},  {0x04, true, "0x04"},
      {0x20, true, "0x20"},    {0x00, true, "(none)"},
  };
  for (const Row& row : rows) {
    ASSERT_FALSE(set_attributes("file.txt", row.attributes).carry) << row.attributes;
    fs::perms p = fs::status(file).permissions();
    EXPECT_EQ((p & fs::perms::owner_write) != fs::perms::none, row.writable) << row.attributes;
    // When nothing but read-only is left to keep, the extended attribute is absent rather than
    // stored as zero.
    EXPECT_EQ(xattr(file), row.xattr) << row.attributes;
    EXPECT_EQ(get_attributes("FILE.TXT").cx, row.attributes);
  }
  // Volume label and directory are no attributes a program can give a file, so both are refused
  // with 5. The last line asks for subfunction 2, which is neither get (0) nor set (1), and gets
  // error 1.
  EXPECT_EQ(set_attributes("FILE.TXT", 0x08), failed(5));
  EXPECT_EQ(set_attributes("FILE.TXT", 0x10), failed(5));
  EXPECT_EQ(set_attributes("MISSING.TXT", 0), failed(2));
  EXPECT_EQ(call(with_name(0x43, 2, "FILE.TXT")), failed(1));
}

// Erase respects the read-only attribute, and clearing it through DOS must give back the host
// permission too, or the second erase would fail as the first did.
TEST_F(FileRequests, ReadOnlyFileCanBeDeletedOnceItsAttributesAreCleared) {
  put(drive / "CONFIG.TRP", "x");
  make_read_only(drive / "CONFIG.TRP");
  EXPECT_EQ(erase("CONFIG.TRP"), failed(5));
  EXPECT_FALSE(set_attributes("CONFIG.TRP", 0).carry);
  EXPECT_FALSE(erase("CONFIG.TRP").carry);
  EXPECT_FALSE(fs::exists(drive / "CONFIG.TRP"));
}

// Read-only applies to later opens, not to the handle create returns, so the 34 bytes are still
// written. Of 0x03 only hidden, 0x02, goes to the extended attribute; read-only is kept in the
// permissions.
TEST_F(FileRequests, CreateGivesTheFileItsAttributes) {
  SKIP_WITHOUT_XATTRS();
  Answer created = create("HIDDEN.TXT", 0x03);
  ASSERT_FALSE(created.carry);
  EXPECT_EQ(write(created.ax, "still writable through this handle").ax, 34);
  close(created.ax);
  EXPECT_EQ(get_attributes("HIDDEN.TXT").cx, 0x03);
  EXPECT_EQ(xattr(drive / "HIDDEN.TXT"), "0x02");
}

}  // namespace
}  // namespace emulator::dos_kernel::testing
