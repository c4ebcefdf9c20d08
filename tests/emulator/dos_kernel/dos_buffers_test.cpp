// DOS's handle buffers: every byte written is seen by every later request and reaches the volume.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "emulator/dos_kernel/dos_buffers.h"
#include "emulator/dos_kernel/dos_state.h"
#include "emulator/dos_terms/dos_errors.h"
#include "emulator/dos_test_support.h"
#include "emulator/testing/testing.h"
#include "fat_images.h"

namespace emulator::dos_kernel::testing {
namespace {

struct Case;

class Buffers : public DosTest {
 protected:
  void run_case(const Case& c, bool on_image, const std::string& image);
};

// One step of a sequence of requests; `handle` is the case's own number of a handle (the order
// in which the case opened it).
enum class Op {
  create,
  open_read,
  open_read_write,
  write,
  read,
  cut,
  commit,
  close,
  erase,
  rename,
  attributes,
  read_only,
  host_has,
  medium_has
};
struct Step {
  Op op;
  int handle = 0;
  std::string text;   // name, bytes written, bytes read, or the host file's bytes
  std::string other;  // new name; file name for host_has
};

Step create_as(int handle, const std::string& name) {
  return {Op::create, handle, name, {}};
}
Step open_reading(int handle, const std::string& name) {
  return {Op::open_read, handle, name, {}};
}
Step open_both(int handle, const std::string& name) {
  return {Op::open_read_write, handle, name, {}};
}
Step write_on(int handle, const std::string& bytes) {
  return {Op::write, handle, bytes, {}};
}
Step read_on(int handle, const std::string& expected) {
  return {Op::read, handle, expected, {}};
}
Step cut_at(int handle) {
  return {Op::cut, handle, {}, {}};
}
Step commit_on(int handle) {
  return {Op::commit, handle, {}, {}};
}
Step close_handle(int handle) {
  return {Op::close, handle, {}, {}};
}
Step erase_name(const std::string& name) {
  return {Op::erase, 0, name, {}};
}
Step rename_to(const std::string& from, const std::string& to) {
  return {Op::rename, 0, from, to};
}
Step attributes_of(const std::string& name) {
  return {Op::attributes, 0, name, {}};
}
Step make_read_only_by_dos(const std::string& name) {
  return {Op::read_only, 0, name, {}};
}
// The host file holds `bytes` now, in the middle of the sequence.
Step host_sees(const std::string& name, const std::string& bytes) {
  return {Op::host_has, 0, bytes, name};
}
// The file holds `bytes` on the disk now, as the host or mtools reads it: a file committed or
// closed, which an image holds too.
Step medium_holds(const std::string& name, const std::string& bytes) {
  return {Op::medium_has, 0, bytes, name};
}

struct Case {
  const char* what;
  std::map<std::string, std::string> before;
  std::vector<Step> steps;
  std::map<std::string, std::optional<std::string>> after;  // nothing: the file is gone
  // Only on a directory drive: one host file under two drives' names, or a file's new size seen
  // through another handle (an image drive, like DOS itself, gives each open file its own
  // record of the size until it is closed).
  bool directory_only = false;
};

// Every sequence gives what DOS without any buffering gives: the buffers never show.
TEST_F(Buffers, RequestsInAnyOrderSeeEveryByteWritten) {
  const Case cases[] = {
      {"another handle reads what was written",
       {},
       {create_as(0, "A.TXT"), write_on(0, "hello"), open_reading(1, "A.TXT"), read_on(1, "hello"),
        close_handle(0), close_handle(1)},
       {{"A.TXT", "hello"}},
       true},
      {"a write of another handle is seen past what was read ahead",
       {{"A.TXT", "abcdefgh"}},
       {open_reading(0, "A.TXT"), open_both(1, "A.TXT"), read_on(0, "ab"), write_on(1, "XYZW"),
        read_on(0, "ZWef"), close_handle(0), close_handle(1)},
       {{"A.TXT", "XYZWefgh"}}},
      {"two writers of one file: the later write wins",
       {{"A.TXT", "........"}},
       {open_both(0, "A.TXT"), open_both(1, "A.TXT"), write_on(0, "ab"), write_on(1, "XYZ"),
        write_on(0, "cd"), close_handle(1), close_handle(0)},
       {{"A.TXT", "XYcd...."}}},
      {"a request by name finds the written bytes on the disk",
       {},
       {create_as(0, "A.TXT"), write_on(0, "abc"), attributes_of("OTHER.TXT"),
        host_sees("A.TXT", "abc"), write_on(0, "def"), close_handle(0)},
       {{"A.TXT", "abcdef"}}},
      {"a commit puts what every handle of the file wrote on the disk",
       {{"A.TXT", "........"}},
       {open_both(0, "A.TXT"), open_both(1, "A.TXT"), write_on(0, "ab"), commit_on(1),
        medium_holds("A.TXT", "ab......"), write_on(0, "cd"), close_handle(0), close_handle(1)},
       {{"A.TXT", "abcd...."}}},
      {"closing passes the written bytes on",
       {},
       {create_as(0, "A.TXT"), write_on(0, "abc"), close_handle(0), host_sees("A.TXT", "abc")},
       {{"A.TXT", "abc"}}},
      {"an open file renamed keeps what is written before and after",
       {},
       {create_as(0, "A.TXT"), write_on(0, "abc"), rename_to("A.TXT", "B.TXT"), write_on(0, "def"),
        close_handle(0)},
       {{"A.TXT", std::nullopt}, {"B.TXT", "abcdef"}}},
      {"an open file erased stays erased",
       {},
       {create_as(0, "A.TXT"), write_on(0, "abc"), erase_name("A.TXT"), write_on(0, "def"),
        close_handle(0)},
       {{"A.TXT", std::nullopt}}},
      {"a closed file erased",
       {},
       {create_as(0, "A.TXT"), write_on(0, "abc"), close_handle(0), erase_name("A.TXT")},
       {{"A.TXT", std::nullopt}}},
      {"an open file made read-only takes the handle's writes",
       {},
       {create_as(0, "A.TXT"), write_on(0, "abc"), make_read_only_by_dos("A.TXT"),
        write_on(0, "def"), close_handle(0)},
       {{"A.TXT", "abcdef"}}},
      {"creating empties a file that another handle reads",
       {{"A.TXT", "old data"}},
       {open_reading(0, "A.TXT"), read_on(0, "old"), create_as(1, "A.TXT"), write_on(1, "new!"),
        read_on(0, "!"), close_handle(0), close_handle(1)},
       {{"A.TXT", "new!"}}},
      {"writing nothing cuts the file at the handle's position",
       {{"A.TXT", "abcdef"}},
       {open_both(0, "A.TXT"), read_on(0, "abc"), write_on(0, "X"), cut_at(0), read_on(0, ""),
        close_handle(0)},
       {{"A.TXT", "abcX"}}},
      {"cutting drops what another handle read ahead",
       {{"A.TXT", "abcdef"}},
       {open_reading(0, "A.TXT"), open_both(1, "A.TXT"), read_on(0, "a"), read_on(1, "ab"),
        cut_at(1), read_on(0, "b"), read_on(0, ""), close_handle(0), close_handle(1)},
       {{"A.TXT", "ab"}},
       true},
      {"reads and writes take turns on one handle",
       {{"A.TXT", "abcdef"}},
       {open_both(0, "A.TXT"), read_on(0, "ab"), write_on(0, "XY"), read_on(0, "ef"),
        read_on(0, ""), close_handle(0)},
       {{"A.TXT", "abXYef"}}},
      {"a read right after writing is at the end",
       {},
       {create_as(0, "A.TXT"), write_on(0, "abc"), read_on(0, ""), write_on(0, "d"),
        close_handle(0)},
       {{"A.TXT", "abcd"}}},
      {"the same host file under two drives' names is one file",
       {{"A.TXT", "abcdef"}},
       {open_reading(0, "A.TXT"), open_both(1, "B:\\A.TXT"), read_on(0, "ab"), write_on(1, "XYZ"),
        read_on(0, "Zd"), close_handle(1), close_handle(0)},
       {{"A.TXT", "XYZdef"}},
       true},
  };
  const std::string image = (base / "c.img").string();
  const fat_images::Place place{image};
  for (const bool on_image : {false, true}) {
    for (const Case& c : cases) {
      if (on_image && c.directory_only) continue;
      SCOPED_TRACE(std::string(c.what) + (on_image ? ", on an image" : ""));
      run_case(c, on_image, image);
      if (on_image) {
        reset();  // the image is let go and holds everything
        for (const auto& [name, bytes] : c.after) {
          bool found = false;
          const std::string text = fat_images::file_text(place, name, &found);
          EXPECT_EQ(found, bytes.has_value()) << name;
          if (bytes) {
            EXPECT_EQ(text, *bytes) << name;
          }
        }
        EXPECT_EQ(fat_images::fsck_problems(place), "");
      } else {
        for (const auto& [name, bytes] : c.after) {
          if (bytes) {
            EXPECT_EQ(contents(drive / name), *bytes) << name;
          } else {
            EXPECT_FALSE(fs::exists(drive / name)) << name;
          }
        }
      }
    }
  }
}

// Runs the case's steps on drive C:, a fresh host directory or a fresh FAT image `image`.
void Buffers::run_case(const Case& c, bool on_image, const std::string& image) {
  fs::remove_all(drive);
  fs::create_directory(drive);
  if (on_image) {
    fs::remove(image);
    fat_images::make_volume(image, 0, 1440);
    for (const auto& [name, bytes] : c.before)
      fat_images::put_file(fat_images::Place{image}, name, bytes);
    config.drives[2] = {DriveKind::image, image, false, {}};
    config.drives[1] = {DriveKind::no_medium, {}, false, {}};
  } else {
    for (const auto& [name, bytes] : c.before)
      put(drive / name, bytes);
    config.drives[2] = {DriveKind::directory, drive.string(), false, {}};
    config.drives[1] = {DriveKind::directory, drive.string(), false, {}};
  }
  reset();
  std::map<int, std::uint16_t> handles;
  for (const Step& step : c.steps) {
    const std::string name = step.text;
    SCOPED_TRACE("step on " + std::to_string(step.handle) + ": " + step.text);
    switch (step.op) {
      case Op::create:
      case Op::open_read:
      case Op::open_read_write: {
        Answer a = step.op == Op::create      ? create(name.c_str())
                   : step.op == Op::open_read ? open(name.c_str(), 0)
                                              : open(name.c_str(), 2);
        ASSERT_FALSE(a.carry) << a;
        handles[step.handle] = a.ax;
        break;
      }
      case Op::write:
        EXPECT_EQ(write(handles[step.handle], step.text),
                  (Answer{false, static_cast<std::uint16_t>(step.text.size()), 0}));
        break;
      case Op::read: {
        // An empty text: a read of one byte finds the end.
        char buffer[64] = {};
        const auto count = static_cast<std::uint16_t>(std::max<std::size_t>(step.text.size(), 1));
        Answer a = read(handles[step.handle], buffer, count);
        EXPECT_FALSE(a.carry) << a;
        EXPECT_EQ(std::string(buffer, a.ax), step.text);
        break;
      }
      case Op::cut:
        EXPECT_EQ(write(handles[step.handle], ""), (Answer{false, 0, 0}));
        break;
      case Op::commit:
        EXPECT_EQ(commit(handles[step.handle]), (Answer{false, 0, 0}));
        break;
      case Op::close:
        EXPECT_EQ(close(handles[step.handle]), (Answer{false, 0, 0}));
        break;
      case Op::erase:
        EXPECT_FALSE(erase(name.c_str()).carry);
        break;
      case Op::rename:
        EXPECT_FALSE(rename(name.c_str(), step.other.c_str()).carry);
        break;
      case Op::attributes:
        get_attributes(name.c_str());
        break;
      case Op::read_only:
        EXPECT_FALSE(set_attributes(name.c_str(), 0x01).carry);
        break;
      case Op::host_has:
        // What an image file holds while it is mounted is the image drive's own business.
        if (!on_image) {
          EXPECT_EQ(contents(drive / step.other), step.text);
        }
        break;
      case Op::medium_has:
        if (on_image) {
          EXPECT_EQ(fat_images::file_text(fat_images::Place{image}, step.other), step.text);
          EXPECT_EQ(fat_images::fsck_problems(fat_images::Place{image}), "");
        } else {
          EXPECT_EQ(contents(drive / step.other), step.text);
        }
        break;
    }
  }
  EXPECT_EQ(emulator::testing::open_handles(), 0);
}

// Far more bytes than one buffer holds, in the program's 128-byte pieces, written while another
// file is read the same way.
TEST_F(Buffers, LongFilesInSmallPiecesComeThroughWhole) {
  std::string source;
  for (int i = 0; source.size() < 3 * handle_buffer_size + 77; ++i)
    source += "line " + std::to_string(i) + "\r\n";
  put(drive / "SOURCE.TXT", source);
  Answer in = open("SOURCE.TXT", 0);
  Answer out = create("COPY.TXT");
  ASSERT_FALSE(in.carry || out.carry);
  char piece[128];
  for (;;) {
    Answer got = read(in.ax, piece, sizeof piece);
    ASSERT_FALSE(got.carry);
    if (got.ax == 0) break;
    ASSERT_EQ(write(out.ax, std::string(piece, got.ax)).ax, got.ax);
  }
  EXPECT_FALSE(close(in.ax).carry);
  EXPECT_FALSE(close(out.ax).carry);
  EXPECT_EQ(contents(drive / "COPY.TXT"), source);
}

// Room reserved ahead of the writes is given back when the file is closed, also the large steps
// of a large file.
TEST_F(Buffers, AClosedFileKeepsNoReservedRoom) {
  for (const std::size_t size : {std::size_t{3}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    Answer h = create("WRITTEN.TXT");
    const std::string piece(128, 'x');
    for (std::size_t done = 0; done < size; done += piece.size())
      ASSERT_EQ(write(h.ax, piece.substr(0, std::min(piece.size(), size - done))).carry, false);
    EXPECT_FALSE(close(h.ax).carry);
    struct stat s {};
    ASSERT_EQ(::stat((drive / "WRITTEN.TXT").c_str(), &s), 0);
    EXPECT_EQ(s.st_size, static_cast<long>(size));
    EXPECT_LT(s.st_blocks * 512, static_cast<long>(size + room_step));
  }
}

// DOS closes the files at the program's end: nothing written is lost.
TEST_F(Buffers, TheProgramsEndPassesWrittenBytesOn) {
  EXPECT_EXIT(
      {
        Answer h = create("OUT.TXT");
        write(h.ax, "written, never closed");
        machine::end_program(7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(contents(drive / "OUT.TXT"), "written, never closed");
}

// ---------------------------------------------------------------- a volume that misbehaves

struct FileLog {
  std::string bytes;
  int writes = 0;  // calls that reached the file
  int reserves = 0;
  bool room = true;             // reserve promises room
  std::uint64_t more_room = 0;  // and this much more than it was asked for
  bool broken = false;          // writes fail
  std::size_t space = 1 << 20;  // bytes the volume takes in all
};

class FakeFile : public VolumeFile {
 public:
  explicit FakeFile(FileLog& log) : log_(log) {}
  Transfer read(std::uint64_t position, std::uint8_t* bytes, std::size_t count) override {
    if (position >= log_.bytes.size()) return {};
    std::size_t n = std::min(count, log_.bytes.size() - position);
    std::memcpy(bytes, log_.bytes.data() + position, n);
    return {n, 0};
  }
  Transfer write(std::uint64_t position, const std::uint8_t* bytes, std::size_t count) override {
    ++log_.writes;
    if (log_.broken) return {0, error::access_denied};
    std::size_t n = std::min(count, log_.space - std::min(log_.space, position));
    if (log_.bytes.size() < position + n) log_.bytes.resize(position + n);
    log_.bytes.replace(position, n, reinterpret_cast<const char*>(bytes), n);
    return {n, 0};
  }
  std::uint16_t set_size(std::uint64_t size) override {
    log_.bytes.resize(size);
    return 0;
  }
  std::uint16_t close() override { return 0; }
  std::uint16_t commit() override { return 0; }
  std::uint64_t reserve(std::uint64_t position, std::size_t count) override {
    ++log_.reserves;
    if (!log_.room || position + count > log_.space) return 0;
    return std::min<std::uint64_t>(count + log_.more_room, log_.space - position);
  }
  bool same_file(const VolumeFile& other) const override { return &other == this; }

 private:
  FileLog& log_;
};

// Puts a handle on the fake file into DOS's table, as opening it would; its number.
std::uint16_t open_fake(FileLog& log) {
  const std::uint16_t number = 5;
  Handle& h = dos_state.handles[number];
  h = Handle{};
  h.open = true;
  h.file = std::make_unique<FakeFile>(log);
  h.drive = 2;
  h.can_read = true;
  h.can_write = true;
  handles_changed();
  return number;
}

// A volume that promises more room than it was asked for is asked again only past it.
TEST_F(Buffers, SmallWritesReachTheVolumeOncePerBuffer) {
  struct Row {
    const char* what;
    std::uint64_t more_room;
    int most_reserves;
  };
  for (const Row& row : {Row{"the room asked for", 0, 3},
                         Row{"more room than asked for", 4 * handle_buffer_size, 1}}) {
    SCOPED_TRACE(row.what);
    FileLog log;
    log.more_room = row.more_room;
    std::uint16_t h = open_fake(log);
    const std::string piece(128, 'x');
    const int pieces = 3 * handle_buffer_size / piece.size();
    for (int i = 0; i < pieces; ++i)
      ASSERT_EQ(write(h, piece).ax, piece.size());
    EXPECT_LE(log.writes, 3);
    EXPECT_LE(log.reserves, row.most_reserves);
    EXPECT_FALSE(close(h).carry);
    EXPECT_EQ(log.bytes, std::string(pieces * piece.size(), 'x'));
  }
}

TEST_F(Buffers, WithoutAPromiseOfRoomEveryWriteGoesStraightOn) {
  FileLog log;
  log.room = false;
  log.space = 300;
  std::uint16_t h = open_fake(log);
  const std::string piece(128, 'x');
  EXPECT_EQ(write(h, piece), (Answer{false, 128, 0}));
  EXPECT_EQ(write(h, piece), (Answer{false, 128, 0}));
  EXPECT_EQ(log.writes, 2);
  // The full volume shows on the write that fills it.
  EXPECT_EQ(write(h, piece).ax, 300 - 256);
  EXPECT_EQ(write(h, piece).ax, 0);
  EXPECT_FALSE(close(h).carry);
  EXPECT_EQ(log.bytes.size(), 300u);
}

TEST_F(Buffers, HeldWritesThatFailGiveTheCloseAnError) {
  FileLog log;
  std::uint16_t h = open_fake(log);
  EXPECT_EQ(write(h, "abc").ax, 3);
  log.broken = true;
  EXPECT_EQ(close(h), failed(error::access_denied));
  EXPECT_EQ(emulator::testing::open_handles(), 0);  // the handle is free all the same
}

TEST_F(Buffers, HeldWritesThatFailLaterGiveTheNextWriteAnError) {
  FileLog log;
  std::uint16_t h = open_fake(log);
  EXPECT_EQ(write(h, "abc").ax, 3);
  log.broken = true;
  get_attributes("ANY.TXT");  // passes the held writes on, which fails
  log.broken = false;
  EXPECT_EQ(write(h, "def"), failed(error::access_denied));
  EXPECT_EQ(write(h, "ghi").ax, 3);  // told once
  EXPECT_FALSE(close(h).carry);
}

}  // namespace
}  // namespace emulator::dos_kernel::testing
