// The video BIOS call gives back the registers it must keep.
#include "kwcrt/video_bios.h"

#include <gtest/gtest.h>

#include "kwcrt/console_test_support.h"
#include "machine/machine.h"

namespace kwcrt {
namespace {

// The character-set information service points ES:BP at a font; the console's callers get their
// registers back as they went in.
TEST(VideoBiosCallTest, GivesBackEsSiAndDiAsTheyWentIn) {
  test_support::fresh_console();
  machine::Registers r{};
  r.ax = 0x1130;
  r.si = 0x1111;
  r.di = 0x2222;
  r.es = 0x3333;
  r.es_given = true;
  video_bios_call(r);
  EXPECT_EQ(r.dl, 24);
  EXPECT_EQ(r.es, 0x3333);
  EXPECT_EQ(r.si, 0x1111);
  EXPECT_EQ(r.di, 0x2222);
}

}  // namespace
}  // namespace kwcrt
