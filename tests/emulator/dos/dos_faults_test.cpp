// DOS's limits and injected faults: handles, full disks, unknown functions, failed requests.
#include "emulator/dos/dos_state.h"
#include "emulator/dos_test_support.h"
#include "emulator/testing/testing.h"

namespace emulator::dos::testing {
namespace {

using Limits = DosTest;
using Faults = DosTest;

// Handles 0 to 4 belong to the standard devices, so fifteen opens take 5 to 19 and fill the table
// of twenty. NUL and the disk file alternate because a device uses up a handle just as a file
// does.
TEST_F(Limits, TwentyHandlesInAllThenTooManyOpenFiles) {
  put(drive / "FILE.TXT", "x");
  std::vector<std::uint16_t> handles;
  for (int i = 0; i < 15; ++i) {
    Answer h = i % 2 ? open("FILE.TXT", 0) : open("NUL", 0);
    ASSERT_FALSE(h.carry) << i;
    EXPECT_EQ(h.ax, 5 + i);
    handles.push_back(h.ax);
  }
  EXPECT_EQ(emulator::testing::open_handles(), 15);
  EXPECT_EQ(open("FILE.TXT", 0), failed(4));
  // The refused create must fail before it touches the drive, or NEW.TXT would be left behind
  // empty.
  EXPECT_EQ(create("NEW.TXT"), failed(4));
  EXPECT_FALSE(fs::exists(drive / "NEW.TXT"));

  ASSERT_FALSE(close(handles[3]).carry);
  EXPECT_EQ(emulator::testing::open_handles(), 14);
  Answer again = open("FILE.TXT", 0);
  EXPECT_EQ(again, (Answer{false, handles[3], 0}));
  EXPECT_EQ(again.ax, handles[3]);  // the lowest free number comes back
}

TEST_F(Limits, ResetClosesEveryHandle) {
  ASSERT_FALSE(create("A.TXT").carry);
  ASSERT_FALSE(open("NUL", 0).carry);
  reset();
  EXPECT_EQ(emulator::testing::open_handles(), 0);
  EXPECT_EQ(open("NUL", 0).ax, 5);
}

// Closing a standard handle succeeds but frees nothing: the next open still gets 5, and only that
// one is counted as open.
TEST_F(Limits, StandardHandlesAreReserved) {
  char buffer[4];
  for (std::uint16_t h = 0; h < 5; ++h) {
    EXPECT_EQ(write(h, "abc"), (Answer{false, 3, 0})) << h;
    EXPECT_EQ(read(h, buffer, 4).ax, 0) << h;
    EXPECT_FALSE(close(h).carry) << h;
  }
  EXPECT_EQ(open("NUL", 0).ax, 5);
  EXPECT_EQ(emulator::testing::open_handles(), 1);
}

TEST_F(Limits, AFullDiskGivesShortWrites) {
  emulator::testing::limit_free_bytes(2, 10);
  Answer a = create("A.TXT");
  Answer b = create("B.TXT");
  // The ten bytes are shared by both files: A.TXT takes 6, so B.TXT gets 4 of its 6 and then none.
  // A short write leaves carry clear, so a caller learns of the full disk only by comparing the
  // count in AX with what it asked for.
  EXPECT_EQ(write(a.ax, "123456"), (Answer{false, 6, 0}));
  EXPECT_EQ(write(b.ax, "123456").ax, 4);  // the disk holds ten bytes in all
  EXPECT_EQ(write(b.ax, "123456"), (Answer{false, 0, 0}));
  EXPECT_EQ(write(b.ax, "123456").ax, 0);
  close(a.ax);
  close(b.ax);
  EXPECT_EQ(contents(drive / "A.TXT"), "123456");
  EXPECT_EQ(contents(drive / "B.TXT"), "1234");

  reset();  // the limit goes with the run, and the next one counts its room afresh
  Answer free = create("FREE.TXT");
  EXPECT_EQ(write(free.ax, std::string(20, 'x')).ax, 20);
  close(free.ax);
  // FREE.TXT's 20 bytes were written before this limit and do not count against it, so C.TXT still
  // gets all ten.
  emulator::testing::limit_free_bytes(2, 10);
  Answer c = create("C.TXT");
  EXPECT_EQ(write(c.ax, std::string(20, 'x')).ax, 10);
  close(c.ax);
}

TEST_F(Limits, UnknownFunctionsAreInvalid) {
  // Real DOS has some of these, such as 30h (get version) and 42h (seek). A function the emulator
  // learns to answer has to leave this list.
  const std::uint8_t functions[] = {0x00, 0x30, 0x3B, 0x42, 0x4E, 0x60, 0xFF};
  for (std::uint8_t ah : functions) {
    machine::Registers r{};
    r.ah = ah;
    EXPECT_EQ(call(r), failed(1)) << int(ah);
  }
}

TEST_F(Limits, ProgramEndHandsOverTheExitCode) {
  // The request ends the process, so it runs in a child process and the exit code is checked from
  // outside.
  EXPECT_EXIT(
      {
        machine::Registers r{};
        r.ah = 0x4C;
        r.al = 42;
        call(r);
      },
      ::testing::ExitedWithCode(42), "");
}

// A run that plans nothing pays for nothing: its requests find no watch and make none.
TEST_F(Faults, RequestsOfARunThatPlansNothingAreNotWatched) {
  put(drive / "CONFIG.SYS", "x");
  Answer h = open("CONFIG.SYS", 0);
  EXPECT_FALSE(h.carry);
  EXPECT_FALSE(close(h.ax).carry);
  EXPECT_FALSE(dos_state.watch);
  EXPECT_EQ(emulator::testing::file_requests(), 0);
  emulator::testing::count_file_requests();
  EXPECT_TRUE(dos_state.watch);
}

TEST_F(Faults, TheNthFileRequestFailsWithoutEffect) {
  put(drive / "CONFIG.SYS", "x");
  EXPECT_EQ(emulator::testing::file_requests(), 0);
  // The count starts at this call, and the fault strikes once: the third file request gets error
  // 29, and the same close succeeds as the fourth.
  emulator::testing::fail_request(3, 29);
  machine::Registers r{};
  r.ah = 0x19;  // not a file request: not counted
  call(r);
  EXPECT_FALSE(get_attributes("CONFIG.SYS").carry);  // 1
  Answer h = open("CONFIG.SYS", 0);                  // 2
  EXPECT_FALSE(h.carry);
  EXPECT_EQ(close(h.ax), failed(29));  // 3: the handle stays open
  EXPECT_EQ(emulator::testing::open_handles(), 1);
  EXPECT_FALSE(close(h.ax).carry);  // 4
  EXPECT_EQ(emulator::testing::file_requests(), 4);

  // Four requests are already counted, yet 1 means the next one. The total runs on through both
  // erases, the failed one included, to 6.
  emulator::testing::fail_request(1, 5);
  EXPECT_EQ(erase("CONFIG.SYS"), failed(5));
  EXPECT_TRUE(fs::exists(drive / "CONFIG.SYS"));
  EXPECT_FALSE(erase("CONFIG.SYS").carry);
  EXPECT_EQ(emulator::testing::file_requests(), 6);
}

TEST_F(Faults, EveryCountedFunctionCanBeTheFailingOne) {
  put(drive / "F.TXT", "x");
  const std::uint8_t functions[] = {0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x43, 0x47, 0x56};
  char buffer[64];
  for (std::uint8_t ah : functions) {
    machine::Registers r{};
    r.ah = ah;
    r.dx_pointer = const_cast<char*>("F.TXT");
    r.di_pointer = const_cast<char*>("G.TXT");
    r.si_pointer = buffer;
    int before = emulator::testing::file_requests();
    // 0x1234 is far above DOS's own error codes, so an answer carrying it comes from the planned
    // fault.
    emulator::testing::fail_request(1, 0x1234);
    EXPECT_EQ(call(r), failed(0x1234)) << int(ah);
    EXPECT_EQ(emulator::testing::file_requests(), before + 1) << int(ah);
  }
  // The loop asked to create, erase and rename F.TXT. Its byte survives only if the fault answers
  // before the function does any work.
  EXPECT_EQ(contents(drive / "F.TXT"), "x");
  EXPECT_FALSE(fs::exists(drive / "G.TXT"));
}

TEST_F(Faults, AWholeFunctionFails) {
  put(drive / "CONFIG.SYS", "x");
  // Unlike a fault on the nth request, this one stays: each open fails, while other functions go
  // on working.
  emulator::testing::fail_function(0x3D, 2);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(open("CONFIG.SYS", 0), failed(2));
  EXPECT_FALSE(get_attributes("CONFIG.SYS").carry);
  emulator::testing::fail_function(0x56, 5);
  EXPECT_EQ(rename("CONFIG.SYS", "CONFIG.TRP"), failed(5));
  EXPECT_TRUE(fs::exists(drive / "CONFIG.SYS"));
  EXPECT_EQ(emulator::testing::open_handles(), 0);
}

TEST_F(Faults, ResetClearsCountsAndFaults) {
  emulator::testing::fail_request(2, 5);
  emulator::testing::fail_function(0x43, 5);
  get_attributes("X");
  reset();
  EXPECT_FALSE(dos_state.watch);
  EXPECT_EQ(emulator::testing::file_requests(), 0);
  // X exists from here on, so a failure below could not be blamed on a missing file. Two requests
  // are made because a leftover fault on the second request would strike the first if the old
  // count survived, or the second if the count had restarted.
  put(drive / "X", "x");
  EXPECT_FALSE(get_attributes("X").carry);
  EXPECT_FALSE(get_attributes("X").carry);
}

}  // namespace
}  // namespace emulator::dos::testing
