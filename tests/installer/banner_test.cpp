// The one-slot colour save and the palette, on the module's own state.
#include "installer/banner.h"

#include <gtest/gtest.h>

#include "kwcrt/console_state.h"

namespace installer {
namespace {

// The colours and console state are globals, so each test's changes are put back afterwards;
// otherwise a result could depend on which test ran before.
class Banner : public ::testing::Test {
 protected:
  void SetUp() override {
    kept_palette_ = palette;
    kept_saved_ = saved_colour;
    kept_console_ = kwcrt::console;
  }
  void TearDown() override {
    palette = kept_palette_;
    saved_colour = kept_saved_;
    kwcrt::console = kept_console_;
  }

 private:
  Palette kept_palette_;
  uint8_t kept_saved_;
  kwcrt::ConsoleState kept_console_;
};

// Relies on the fixture restoring the slot: a push left over from another test would show here
// instead of 0x0A.
TEST_F(Banner, PopBeforeAnyPushGivesTheInitialSlot) {
  kwcrt::console.text_attribute = 0x1E;
  pop_colour();
  EXPECT_EQ(kwcrt::console.text_attribute, 0x0A);
}

TEST_F(Banner, PushThenPopRestores) {
  kwcrt::console.text_attribute = 0x17;
  push_colour(0x4F);
  EXPECT_EQ(kwcrt::console.text_attribute, 0x4F);
  pop_colour();
  EXPECT_EQ(kwcrt::console.text_attribute, 0x17);
}

TEST_F(Banner, SecondPushOverwritesTheSlot) {
  kwcrt::console.text_attribute = 0x17;
  push_colour(0x4F);
  // Saves 0x4F over the 0x17 in the slot, so 0x17 is lost. A pop leaves the slot filled, so the
  // second one gives 0x4F again.
  push_colour(0x70);
  pop_colour();
  EXPECT_EQ(kwcrt::console.text_attribute, 0x4F);
  pop_colour();
  EXPECT_EQ(kwcrt::console.text_attribute, 0x4F);
}

TEST_F(Banner, PaletteByStartupMode) {
  struct Case {
    uint8_t mode;
    Palette expected;
  };
  const Case cases[] = {{7, {0x70, 0x0F, 0x07}},
                        {3, {0x78, 0x07, 0x0A}},
                        {2, {0x78, 0x07, 0x0A}},
                        {0x13, {0x78, 0x07, 0x0A}}};
  for (const Case& c : cases) {
    // Each row starts from the same colours, so those of mode 7 cannot carry over into the next.
    palette = {0x78, 0x07, 0x0A};
    kwcrt::console.startup_video_mode = c.mode;
    choose_palette();
    // The cast prints the mode as a number, not a character.
    EXPECT_EQ(palette.highlight_colour, c.expected.highlight_colour) << int(c.mode);
    EXPECT_EQ(palette.logo_colour_1, c.expected.logo_colour_1) << int(c.mode);
    EXPECT_EQ(palette.logo_colour_2, c.expected.logo_colour_2) << int(c.mode);
  }
}

}  // namespace
}  // namespace installer
