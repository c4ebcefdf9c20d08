// DOS calls, critical errors as error codes, the handlers and saved vectors.
#include "runtime/dos_call.h"

#include <gtest/gtest.h>

#include "emulator/emulator.h"
#include "machine/machine.h"
#include "scenario.h"

namespace runtime {
namespace {

// A: has no diskette, B: is write-protected, C: is an ordinary drive.
tests::Scenario three_drives() {
  tests::Scenario s;
  s.drive('A').kind = emulator::DriveKind::no_medium;
  s.drive('B').write_protected = true;
  // The write protection concerns requests made through DOS and not this set-up, so the erase and
  // attribute rows for B: have a file to name.
  s.drive('B').file("FILE.TXT", "x");
  s.drive('C').file("FILE.TXT", "x");
  return s;
}

// Builds a request that takes a file name: the function number goes in the high byte of ax, and
// the name is passed as a host pointer, which must stay valid until the call is done. The cast is
// needed because dx_pointer is not const.
machine::Registers on_name(uint16_t ax, const char* name) {
  machine::Registers r{};
  r.ax = ax;
  r.dx_pointer = const_cast<char*>(name);
  return r;
}

TEST(DosCall, CriticalErrorsComeBackAs150PlusTheirCode) {
  struct Case {
    const char* what;
    uint16_t ax;
    const char* name;
    bool carry;
    uint16_t result;
  };
  // Interrupt 24h reports a write-protected disk as code 0 and a drive that is not ready as code
  // 2, hence 150 and 152. A missing file raises no critical error and keeps DOS's plain 2.
  const Case cases[] = {
      {"open on a drive without medium: not ready", 0x3D00, "A:\\FILE.TXT", true, 152},
      {"attributes on a drive without medium", 0x4300, "A:\\FILE.TXT", true, 152},
      {"create on a write-protected disk", 0x3C00, "B:\\NEW.TXT", true, 150},
      {"erase on a write-protected disk", 0x4100, "B:\\FILE.TXT", true, 150},
      {"reading a write-protected disk works", 0x4300, "B:\\FILE.TXT", false, 0},
      {"an ordinary failure keeps DOS's code", 0x3D00, "C:\\MISSING.TXT", true, 2},
  };
  for (const Case& c : cases) {
    // The PC comes first, because the handlers are installed into the machine that exists at that
    // moment; a new one per row starts without them.
    tests::FreshPc pc(three_drives());
    install_dos_handlers();
    machine::Registers r = on_name(c.ax, c.name);
    dos_call(r);
    EXPECT_EQ(r.carry, c.carry) << c.what;
    // ax is compared only for failures, so the 0 in the row that succeeds is a filler and is not
    // checked.
    if (c.carry) {
      EXPECT_EQ(r.ax, c.result) << c.what;
    }
  }
}

TEST(DosCall, ACriticalErrorDoesNotMarkTheNextRequest) {
  tests::FreshPc pc(three_drives());
  install_dos_handlers();
  machine::Registers r = on_name(0x3D00, "A:\\FILE.TXT");
  dos_call(r);
  ASSERT_EQ(r.ax, 152);
  // The second request fails for an ordinary reason right after a critical error. A code
  // remembered from the first would turn this 2 into something of 150 or more.
  r = on_name(0x3D00, "C:\\MISSING.TXT");
  dos_call(r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, 2);
}

TEST(DosCall, WithoutTheHandlersDosAnswersItsGenericFailure) {
  tests::FreshPc pc(three_drives());
  // The same request as in the test above, where the handlers made it 152.
  machine::Registers r = on_name(0x3D00, "A:\\FILE.TXT");
  dos_call(r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, 83);  // fail on interrupt 24h
}

TEST(DosHandlers, TheCriticalErrorHandlerAnswersFailAndCtrlCGoesOn) {
  tests::FreshPc pc(three_drives());
  install_dos_handlers();
  // The handler is called directly, with the error code in di as DOS passes it. al goes in as 0,
  // so the 3, which means "fail" to DOS, must come from the handler.
  machine::Registers r{};
  r.ax = 0x1A00;
  r.di = 0x0002;
  machine::call_interrupt(0x24, r);
  EXPECT_EQ(r.al, 3);
  machine::Registers c{};
  c.ax = 0x1234;
  machine::call_interrupt(0x23, c);
  EXPECT_EQ(c.ax, 0x1234);  // nothing changed, and the program is still running
}

TEST(DosHandlers, VectorsPointAtTheProgramsHandlers) {
  tests::FreshPc pc(three_drives());
  auto vector = [](uint8_t number) {
    machine::Registers r{};
    // DOS function 35h returns the vector of the interrupt in al as es:bx.
    r.ax = static_cast<uint16_t>(0x3500 | number);
    dos_call(r);
    return std::make_pair(r.es, r.bx);
  };
  auto critical_before = vector(0x24);
  auto ctrl_c_before = vector(0x23);
  install_dos_handlers();
  EXPECT_NE(vector(0x24), critical_before);
  EXPECT_NE(vector(0x23), ctrl_c_before);
  EXPECT_NE(vector(0x24), vector(0x23));
}

// Reads the table at segment 0 directly: four bytes per interrupt, offset first and segment after
// it, so 1Bh is found at 006Ch.
machine::FarPointer vector_in_table(uint8_t number) {
  return {machine::read_word(0, static_cast<uint16_t>(number * 4)),
          machine::read_word(0, static_cast<uint16_t>(number * 4 + 2))};
}

void handler(machine::Registers&) {}

TEST(DosVectors, ASavedVectorGoesBackAsItWasWhateverItsSegment) {
  // Offset first, then segment. The values include a null vector, segment 0 with an offset, a ROM
  // segment and the highest address, so none of them may be treated as "not set" or adjusted on
  // the way.
  const machine::FarPointer vectors[] = {
      {0x0000, 0x0000}, {0x1234, 0x0000}, {0xFF53, 0xF000}, {0x0010, 0x0800}, {0xFFFF, 0xFFFF}};
  for (const machine::FarPointer& v : vectors) {
    tests::FreshPc pc(three_drives());
    // The starting value is written into the table by hand, so the test does not rely on
    // set_vector to prepare its own case.
    machine::write_word(0, 0x1B * 4, v.offset);
    machine::write_word(0, 0x1B * 4 + 2, v.segment);
    const machine::FarPointer saved = get_vector(0x1B);
    // Another vector goes in between, or the last call would seem to work even if it did nothing.
    set_vector(0x1B, machine::handler_vector(handler));
    set_vector(0x1B, saved);
    // Read from memory and not with get_vector, so that a mistake made by both functions alike
    // cannot cancel out.
    const machine::FarPointer now = vector_in_table(0x1B);
    EXPECT_EQ(now.segment, v.segment) << std::hex << v.segment << ":" << v.offset;
    EXPECT_EQ(now.offset, v.offset) << std::hex << v.segment << ":" << v.offset;
  }
}

}  // namespace
}  // namespace runtime
