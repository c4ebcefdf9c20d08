// Critical errors on drives without a medium and write-protected disks, and each handler answer.
#include <functional>
#include <memory>

#include "emulator/dos_kernel/dos_state.h"
#include "emulator/dos_test_support.h"
#include "emulator/drives/volume.h"
#include "emulator/testing/testing.h"

namespace emulator::dos_kernel::testing {
namespace {

// What the program's critical-error handler saw, and how it answers.
struct HandlerLog {
  // Counts handler entries; tests zero it before a request so that an expected count covers that
  // request alone.
  int calls = 0;
  // The registers as the handler received them, copied before its answer goes in.
  machine::Registers last{};
  std::uint8_t answer = 3;  // Fail
};

// Global because the handler is a plain function with no way to carry a pointer to the fixture.
// SetUp clears it, so nothing leaks from one test to the next.
HandlerLog handler_log;

// Stands in for a program's INT 24h routine: AL brings the drive number in and takes the answer
// out. The copy must come before AL is overwritten, or the tests would read the answer (3 by
// default) where they expect the drive.
void critical_error_handler(machine::Registers& r) {
  ++handler_log.calls;
  handler_log.last = r;
  r.al = handler_log.answer;
}

class CriticalErrors : public DosTest {
 protected:
  // The log goes back to its defaults for each test, so the answer is Fail until a test picks
  // another.
  void SetUp() override {
    DosTest::SetUp();
    handler_log = HandlerLog{};
  }
  // After a reset: vector 24h set through DOS 25h to the handler above.
  void install_handler() {
    machine::FarPointer target = machine::handler_vector(critical_error_handler);
    machine::Registers r{};
    r.ah = 0x25;
    r.al = 0x24;
    r.ds = target.segment;
    r.ds_given = true;
    r.dx = target.offset;
    machine::call_interrupt(0x21, r);
    // Reads the vector back through DOS 35h, which returns it in ES:BX, to prove that the handler
    // is really in place. A failed ASSERT here leaves only this helper, but still marks the test
    // as failed.
    machine::Registers check{};
    check.ah = 0x35;
    check.al = 0x24;
    machine::call_interrupt(0x21, check);
    ASSERT_EQ(check.es, target.segment);
    ASSERT_EQ(check.bx, target.offset);
  }
  // Index 2 is drive C. The setting is changed before the reset so that DOS starts with it, and
  // the handler is installed after the reset, as install_handler needs.
  void write_protect_c() {
    config.drives[2].write_protected = true;
    reset();
    install_handler();
  }
};

// Every request that needs the medium must raise exactly one critical error, and the Fail answer
// must come back to the program as error 83. Reading and writing requests are both tried because
// the handler is told which kind it was.
TEST_F(CriticalErrors, DriveWithoutMediumAsksTheHandlerAndFailsWithFailOnInt24) {
  install_handler();
  struct Row {
    const char* what;
    // A plain function pointer is enough here, since none of the lambdas captures anything.
    Answer (*request)();
    std::uint8_t drive;
    bool write;
  };
  const Row rows[] = {
      {"open A:\\NUL", [] { return open("A:\\NUL", 0); }, 0, false},
      {"open B:\\CONFIG.SYS", [] { return open("B:\\CONFIG.SYS", 0); }, 1, false},
      {"get attributes", [] { return get_attributes("A:\\CONFIG.SYS"); }, 0, false},
      {"create", [] { return create("A:\\CONFIG.SYS"); }, 0, true},
      {"erase", [] { return erase("A:\\CONFIG.TRP"); }, 0, true},
      {"set attributes", [] { return set_attributes("A:\\CONFIG.TRP", 0); }, 0, true},
      {"rename", [] { return rename("A:\\CONFIG.SYS", "A:\\CONFIG.TRP"); }, 0, true},
  };
  for (const Row& row : rows) {
    handler_log.calls = 0;
    EXPECT_EQ(row.request(), failed(83)) << row.what;
    EXPECT_EQ(handler_log.calls, 1) << row.what;
    const machine::Registers& seen = handler_log.last;
    // Drives count from 0 in AL, so A is 0 and B is 1.
    EXPECT_EQ(seen.al, row.drive) << row.what;
    // Only the low byte of DI carries the error code, so the rest is masked off.
    EXPECT_EQ(seen.di & 0xFF, 0x02) << row.what;  // not ready
    // Bit 0 of AH is set for a write and clear for a read; create, erase, set attributes and
    // rename count as writes even though no data is passed.
    EXPECT_EQ((seen.ah & 0x01) != 0, row.write) << row.what;
    // 0x38 is 0x08 + 0x10 + 0x20, one bit for each permitted answer; comparing with the whole mask
    // demands all three.
    EXPECT_EQ(seen.ah & 0x38, 0x38) << row.what;  // fail, retry and ignore allowed
    EXPECT_EQ(seen.ah & 0x80, 0) << row.what;     // a disk error
  }
  // A request that failed must not leave a host file open behind it.
  EXPECT_EQ(emulator::testing::open_handles(), 0);
}

// The current directory is answered without touching the disk, so an empty drive gives the root,
// an empty string, and no critical error. This request counts drives from 1, so 1 is A.
TEST_F(CriticalErrors, CurrentDirectoryOfADriveWithoutMediumNeedsNoDisk) {
  install_handler();
  // The first byte is not zero at the start, so the empty string below can only come from the
  // request itself.
  char buffer[64] = {'#'};
  EXPECT_FALSE(current_directory(1, buffer).carry);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(handler_log.calls, 0);
}

// On a write-protected C, requests that would change the disk raise code 0 with the write bit set,
// and the host files stay as they were. The files are put there directly on the host, which the
// emulated protection does not cover.
TEST_F(CriticalErrors, WritesToAWriteProtectedDiskFailWithCodeZero) {
  put(drive / "CONFIG.SYS", "old");
  put(drive / "CONFIG.TRP", "backup");
  write_protect_c();
  Answer handle = open("CONFIG.SYS", 2);
  ASSERT_FALSE(handle.carry);  // opening writes nothing yet
  struct Row {
    const char* what;
    // std::function rather than a function pointer, because the write and cut rows capture the
    // open handle.
    std::function<Answer()> request;
  };
  const Row rows[] = {
      {"create", [] { return create("C:\\TMPCFG.$$$"); }},
      {"create over", [] { return create("C:\\CONFIG.SYS"); }},
      {"write", [&] { return write(handle.ax, "new"); }},
      {"cut", [&] { return write(handle.ax, ""); }},
      {"erase", [] { return erase("C:\\CONFIG.TRP"); }},
      {"set attributes", [] { return set_attributes("C:\\CONFIG.TRP", 1); }},
      {"rename", [] { return rename("C:\\CONFIG.SYS", "C:\\CONFIG.OLD"); }},
  };
  for (const Row& row : rows) {
    handler_log.calls = 0;
    EXPECT_EQ(row.request(), failed(83)) << row.what;
    EXPECT_EQ(handler_log.calls, 1) << row.what;
    EXPECT_EQ(handler_log.last.di & 0xFF, 0x00) << row.what;
    EXPECT_EQ(handler_log.last.al, 2) << row.what;
    EXPECT_EQ(handler_log.last.ah & 0x01, 0x01) << row.what;
  }
  // The refused write and cut must not have moved the position or kept any data: the read still
  // starts at 0 and returns the 3 bytes of "old".
  char buffer[8] = {};
  EXPECT_EQ(read(handle.ax, buffer, sizeof buffer).ax, 3);  // reading is fine
  close(handle.ax);
  // Still the 1 from the last row: neither the read nor the close raised an error, so no refused
  // data was waiting to be written at close.
  EXPECT_EQ(handler_log.calls, 1);
  EXPECT_EQ(contents(drive / "CONFIG.SYS"), "old");
  EXPECT_EQ(contents(drive / "CONFIG.TRP"), "backup");
  EXPECT_FALSE(fs::exists(drive / "TMPCFG.$$$"));
  EXPECT_FALSE(fs::exists(drive / "CONFIG.OLD"));
  // The refused request asked for attribute 1, so 0 shows it had no effect.
  EXPECT_EQ(get_attributes("CONFIG.TRP").cx, 0);
}

// The name is looked up before the write protection matters. A missing file gives 2 and a missing
// directory gives 3, and the handler is not troubled with either.
TEST_F(CriticalErrors, ErrorsFoundBeforeWritingNeedNoHandler) {
  write_protect_c();
  EXPECT_EQ(erase("MISSING.TXT"), failed(2));
  EXPECT_EQ(create("MISSING\\X"), failed(3));
  EXPECT_EQ(handler_log.calls, 0);
}

// With answer 0 the program is told that all went well while nothing reaches the disk. Create even
// hands out a handle that can be written and closed, though no host file stands behind it.
TEST_F(CriticalErrors, IgnoreReportsSuccessWithoutEffect) {
  put(drive / "CONFIG.TRP", "backup");
  write_protect_c();
  handler_log.answer = 0;
  Answer created = create("C:\\TMPCFG.$$$");
  ASSERT_FALSE(created.carry);
  // All 4 bytes of "text" are reported as written, so the program sees no short write.
  EXPECT_EQ(write(created.ax, "text"), (Answer{false, 4, 0}));
  EXPECT_FALSE(close(created.ax).carry);
  EXPECT_FALSE(erase("C:\\CONFIG.TRP").carry);
  EXPECT_FALSE(fs::exists(drive / "TMPCFG.$$$"));
  EXPECT_EQ(contents(drive / "CONFIG.TRP"), "backup");
  EXPECT_EQ(emulator::testing::open_handles(), 0);
}

// A handler that keeps answering Retry must not loop for ever. The test accepts from 2 to 5 calls,
// leaving the exact number of retries to DOS, and expects the same error 83 as for Fail.
TEST_F(CriticalErrors, RetryAsksAgainAFewTimesThenFails) {
  install_handler();
  handler_log.answer = 1;
  EXPECT_EQ(open("A:\\CONFIG.SYS", 0), failed(83));
  EXPECT_GT(handler_log.calls, 1);
  EXPECT_LE(handler_log.calls, 5);
}

// Answer 2 does not end the program here: the request returns error 83 after a single call, with
// no retry.
TEST_F(CriticalErrors, AbortIsAnsweredAsFail) {
  install_handler();
  handler_log.answer = 2;
  EXPECT_EQ(open("A:\\CONFIG.SYS", 0), failed(83));
  EXPECT_EQ(handler_log.calls, 1);
}

// No handler is installed, so the default answer must be Fail; the zero count confirms that the
// test's handler had no part in it.
TEST_F(CriticalErrors, WithoutAProgramHandlerTheRequestFails) {
  EXPECT_EQ(open("A:\\NUL", 0), failed(83));
  EXPECT_EQ(create("B:\\X"), failed(83));
  EXPECT_EQ(handler_log.calls, 0);
}

// A volume over another whose host fails as `failure` says: reads and writes of its files, closing
// them, or making and erasing names give the error the host policy gives (volume.h).
struct HostFailures {
  // In these fields 0 lets the call through to the wrapped object, and any other value is the
  // error returned in its stead.
  std::uint16_t read = 0;
  std::uint16_t write = 0;
  std::uint16_t close = 0;
  std::uint16_t change = 0;    // create, erase, rename
  bool refuse_writes = false;  // the volume says it may not be written
};

// Passes calls to a real file unless a failure is set. It refers to the test's HostFailures rather
// than copying it, so a test can open a file normally and make it fail afterwards; that struct
// must live as long as calls reach the file.
class FailingFile : public VolumeFile {
 public:
  FailingFile(std::unique_ptr<VolumeFile> file, const HostFailures& failures)
      : file_(std::move(file)), failures_(failures) {}
  Transfer read(std::uint64_t position, std::uint8_t* bytes, std::size_t count) override {
    // No bytes are transferred along with the error, and the wrapped file is not touched.
    if (failures_.read != 0) return {0, failures_.read};
    return file_->read(position, bytes, count);
  }
  Transfer write(std::uint64_t position, const std::uint8_t* bytes, std::size_t count) override {
    if (failures_.write != 0) return {0, failures_.write};
    return file_->write(position, bytes, count);
  }
  std::uint16_t set_size(std::uint64_t size) override { return file_->set_size(size); }
  std::uint16_t close() override {
    // The wrapped file is closed first even when a failure is to be reported, so the host handle
    // is released either way.
    std::uint16_t e = file_->close();
    return failures_.close != 0 ? failures_.close : e;
  }
  std::uint16_t commit() override { return file_->commit(); }
  // No room promised: each write reaches the failure at once.
  std::uint64_t reserve(std::uint64_t /*position*/, std::size_t /*count*/) override { return 0; }
  // FailingVolume wraps the files it hands out, so the other file must be unwrapped too before the
  // inner files can compare themselves. A file that is not a FailingFile counts as a different
  // one.
  bool same_file(const VolumeFile& other) const override {
    const auto* failing = dynamic_cast<const FailingFile*>(&other);
    return failing != nullptr && file_->same_file(*failing->file_);
  }

 private:
  std::unique_ptr<VolumeFile> file_;
  const HostFailures& failures_;
};

// Wraps a real volume in the same way and puts a FailingFile around the files it opens or creates.
// Directories pass through unwrapped, so the inner volume gets back its own directory objects.
class FailingVolume : public Volume {
 public:
  FailingVolume(std::unique_ptr<Volume> volume, const HostFailures& failures)
      : volume_(std::move(volume)), failures_(failures) {}
  Opened<VolumeDirectory> root() override { return volume_->root(); }
  Opened<VolumeDirectory> open_directory(VolumeDirectory& d, const std::string& name) override {
    return volume_->open_directory(d, name);
  }
  std::optional<VolumeEntry> look_up(VolumeDirectory& d, const std::string& name) override {
    return volume_->look_up(d, name);
  }
  std::vector<VolumeEntry> list(VolumeDirectory& d) override { return volume_->list(d); }
  Opened<VolumeFile> open(VolumeDirectory& d, const std::string& name, Access access) override {
    return wrapped(volume_->open(d, name, access));
  }
  Opened<VolumeFile> create(VolumeDirectory& d, const std::string& name,
                            std::uint16_t attributes) override {
    if (failures_.change != 0) return {nullptr, failures_.change};
    return wrapped(volume_->create(d, name, attributes));
  }
  std::uint16_t erase(VolumeDirectory& d, const std::string& name) override {
    return failures_.change != 0 ? failures_.change : volume_->erase(d, name);
  }
  std::uint16_t rename(VolumeDirectory& from, const std::string& from_name, VolumeDirectory& to,
                       const std::string& to_name) override {
    return failures_.change != 0 ? failures_.change : volume_->rename(from, from_name, to, to_name);
  }
  std::uint16_t set_attributes(VolumeDirectory& d, const std::string& name,
                               std::uint16_t attributes) override {
    return volume_->set_attributes(d, name, attributes);
  }
  // A refusal sets the reason as well as returning false; otherwise the wrapped volume decides.
  bool may_write(std::string& why) override {
    if (!failures_.refuse_writes) return volume_->may_write(why);
    why = "is damaged";
    return false;
  }
  FreeSpace free_space() override { return volume_->free_space(); }
  void note_no_room(VolumeDirectory& d, const std::string& name) override {
    volume_->note_no_room(d, name);
  }

 private:
  // Wraps only a file that was really opened. A failed open has no object, and its error passes
  // through unchanged.
  Opened<VolumeFile> wrapped(Opened<VolumeFile> opened) {
    if (opened.object)
      opened.object = std::make_unique<FailingFile>(std::move(opened.object), failures_);
    return opened;
  }
  std::unique_ptr<Volume> volume_;
  const HostFailures& failures_;
};

// An I/O error of the host is DOS's read or write fault, raised as a critical error; a read-only
// host file system is a write-protected disk from then on.
TEST_F(CriticalErrors, HostFailuresBehindAVolumeAreCriticalErrors) {
  put(drive / "CONFIG.SYS", "old");
  HostFailures failures;
  Drive& c = dos_state.drives[2];
  // The real volume is moved into the wrapper before the wrapper takes its place, so drive C keeps
  // its files and only gains the failures.
  c.volume = std::make_unique<FailingVolume>(std::move(c.volume), failures);
  install_handler();
  struct Row {
    const char* what;
    // In force when the request starts; rows that go through opened() have it cleared and set
    // their own failure later.
    HostFailures failures;
    std::function<Answer()> request;
    std::uint8_t code;
    bool write;
  };
  // Shared by the rows and the loop. 0 means no file is open, which cannot be mistaken for one, as
  // files get handles from 5 up.
  std::uint16_t handle = 0;
  // Opens the file with all failures off, so that only the step under test can fail.
  auto opened = [&](std::uint8_t access) {
    failures = HostFailures{};
    Answer a = open("C:\\CONFIG.SYS", access);
    EXPECT_FALSE(a.carry);
    handle = a.ax;
  };
  char buffer[8] = {};
  // Failure lists run read, write, close, change, so a value in fourth place hits create and
  // erase. The create row must stay last: its write-protect error marks the drive as protected,
  // and a later row expecting 0x0A would get 0x00.
  const Row rows[] = {
      {"read",
       {error::read_fault, 0, 0, 0},
       [&] {
         opened(0);
         failures.read = error::read_fault;
         return read(handle, buffer, sizeof buffer);
       },
       0x0B,
       false},
      {"write",
       {},
       [&] {
         opened(1);
         failures.write = error::write_fault;
         return write(handle, std::string(4096, 'x'));  // more than DOS holds back
       },
       0x0A,
       true},
      {"close",
       {},
       [&] {
         opened(1);
         failures.close = error::write_fault;
         return close(handle);
       },
       0x0A,
       true},
      {"erase", {0, 0, 0, error::write_fault}, [] { return erase("C:\\CONFIG.SYS"); }, 0x0A, true},
      {"create on a read-only host",
       {0, 0, 0, error::write_protect},
       [] { return create("C:\\NEW.TXT"); },
       0x00,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    failures = row.failures;
    handler_log.calls = 0;
    EXPECT_EQ(row.request(), failed(83));
    EXPECT_EQ(handler_log.calls, 1);
    EXPECT_EQ(handler_log.last.di & 0xFF, row.code);
    EXPECT_EQ(handler_log.last.al, 2);
    EXPECT_EQ((handler_log.last.ah & 0x01) != 0, row.write);
    // The close row has already given up its handle. Other rows that opened a file are tidied up
    // here, and the result does not matter.
    if (handle != 0 && std::string(row.what) != "close") close(handle);
    handle = 0;
  }
  // From then on the drive is write-protected: the volume is not asked.
  failures = HostFailures{};
  handler_log.calls = 0;
  EXPECT_EQ(erase("C:\\CONFIG.SYS"), failed(83));
  EXPECT_EQ(handler_log.last.di & 0xFF, 0x00);
  EXPECT_EQ(contents(drive / "CONFIG.SYS"), "old");
}

// A volume's answer to whether it may be written stands once given, so DOS does not ask it before
// every write; a volume put in the drive's place is asked before its first write all the same.
TEST_F(CriticalErrors, AVolumePutInTheDrivesPlaceIsAskedBeforeItsFirstWrite) {
  put(drive / "CONFIG.SYS", "old");
  install_handler();
  const Answer created = create("C:\\NEW.TXT");  // the directory's volume says yes
  ASSERT_FALSE(created.carry);
  close(created.ax);
  HostFailures failures;
  // Only the answer to may_write changes; erase itself would succeed, so the error shows that the
  // new volume was asked.
  failures.refuse_writes = true;
  Drive& c = dos_state.drives[2];
  c.volume = std::make_unique<FailingVolume>(std::move(c.volume), failures);
  handler_log.calls = 0;
  EXPECT_EQ(erase("C:\\CONFIG.SYS"), failed(83));
  EXPECT_EQ(handler_log.calls, 1);
  EXPECT_EQ(handler_log.last.di & 0xFF, 0x00);  // write-protected
  EXPECT_EQ(contents(drive / "CONFIG.SYS"), "old");
}

}  // namespace
}  // namespace emulator::dos_kernel::testing
