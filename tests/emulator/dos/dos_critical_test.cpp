// Critical errors on drives without a medium and write-protected disks, and each handler answer.
#include <functional>

#include "emulator/dos_test_support.h"

namespace emulator::dos::testing {
namespace {

// What the program's critical-error handler saw, and how it answers.
struct HandlerLog {
  int calls = 0;
  machine::Registers last{};
  std::uint8_t answer = 3;  // Fail
};

HandlerLog handler_log;

void critical_error_handler(machine::Registers& r) {
  ++handler_log.calls;
  handler_log.last = r;
  r.al = handler_log.answer;
}

class CriticalErrors : public DosTest {
 protected:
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
    machine::Registers check{};
    check.ah = 0x35;
    check.al = 0x24;
    machine::call_interrupt(0x21, check);
    ASSERT_EQ(check.es, target.segment);
    ASSERT_EQ(check.bx, target.offset);
  }
  void write_protect_c() {
    config.drives[2].write_protected = true;
    reset();
    install_handler();
  }
};

TEST_F(CriticalErrors, DriveWithoutMediumAsksTheHandlerAndFailsWithFailOnInt24) {
  install_handler();
  struct Row {
    const char* what;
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
    EXPECT_EQ(seen.al, row.drive) << row.what;
    EXPECT_EQ(seen.di & 0xFF, 0x02) << row.what;  // not ready
    EXPECT_EQ((seen.ah & 0x01) != 0, row.write) << row.what;
    EXPECT_EQ(seen.ah & 0x38, 0x38) << row.what;  // fail, retry and ignore allowed
    EXPECT_EQ(seen.ah & 0x80, 0) << row.what;     // a disk error
  }
  EXPECT_EQ(pc().open_handles(), 0);
}

TEST_F(CriticalErrors, CurrentDirectoryOfADriveWithoutMediumNeedsNoDisk) {
  install_handler();
  char buffer[64] = {'#'};
  EXPECT_FALSE(current_directory(1, buffer).carry);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(handler_log.calls, 0);
}

TEST_F(CriticalErrors, WritesToAWriteProtectedDiskFailWithCodeZero) {
  put(drive / "CONFIG.SYS", "old");
  put(drive / "CONFIG.TRP", "backup");
  write_protect_c();
  Answer handle = open("CONFIG.SYS", 2);
  ASSERT_FALSE(handle.carry);  // opening writes nothing yet
  struct Row {
    const char* what;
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
  char buffer[8] = {};
  EXPECT_EQ(read(handle.ax, buffer, sizeof buffer).ax, 3);  // reading is fine
  close(handle.ax);
  EXPECT_EQ(handler_log.calls, 1);
  EXPECT_EQ(contents(drive / "CONFIG.SYS"), "old");
  EXPECT_EQ(contents(drive / "CONFIG.TRP"), "backup");
  EXPECT_FALSE(fs::exists(drive / "TMPCFG.$$$"));
  EXPECT_FALSE(fs::exists(drive / "CONFIG.OLD"));
  EXPECT_EQ(get_attributes("CONFIG.TRP").cx, 0);
}

TEST_F(CriticalErrors, ErrorsFoundBeforeWritingNeedNoHandler) {
  write_protect_c();
  EXPECT_EQ(erase("MISSING.TXT"), failed(2));
  EXPECT_EQ(create("MISSING\\X"), failed(3));
  EXPECT_EQ(handler_log.calls, 0);
}

TEST_F(CriticalErrors, IgnoreReportsSuccessWithoutEffect) {
  put(drive / "CONFIG.TRP", "backup");
  write_protect_c();
  handler_log.answer = 0;
  Answer created = create("C:\\TMPCFG.$$$");
  ASSERT_FALSE(created.carry);
  EXPECT_EQ(write(created.ax, "text"), (Answer{false, 4, 0}));
  EXPECT_FALSE(close(created.ax).carry);
  EXPECT_FALSE(erase("C:\\CONFIG.TRP").carry);
  EXPECT_FALSE(fs::exists(drive / "TMPCFG.$$$"));
  EXPECT_EQ(contents(drive / "CONFIG.TRP"), "backup");
  EXPECT_EQ(pc().open_handles(), 0);
}

TEST_F(CriticalErrors, RetryAsksAgainAFewTimesThenFails) {
  install_handler();
  handler_log.answer = 1;
  EXPECT_EQ(open("A:\\CONFIG.SYS", 0), failed(83));
  EXPECT_GT(handler_log.calls, 1);
  EXPECT_LE(handler_log.calls, 5);
}

TEST_F(CriticalErrors, AbortIsAnsweredAsFail) {
  install_handler();
  handler_log.answer = 2;
  EXPECT_EQ(open("A:\\CONFIG.SYS", 0), failed(83));
  EXPECT_EQ(handler_log.calls, 1);
}

TEST_F(CriticalErrors, WithoutAProgramHandlerTheRequestFails) {
  EXPECT_EQ(open("A:\\NUL", 0), failed(83));
  EXPECT_EQ(create("B:\\X"), failed(83));
  EXPECT_EQ(handler_log.calls, 0);
}

}  // namespace
}  // namespace emulator::dos::testing
