// PC attributes as terminal styles in colour and in monochrome, and their SGR sequences.
#include "terminal/screen_style.h"

#include <gtest/gtest.h>

#include <string>

namespace terminal {
namespace {

// Follows a PC attribute on its way to the terminal: colour numbers are translated for the
// terminal's depth, cell_style splits an attribute byte into colours and flags, and sgr_sequence
// turns such a style into an escape sequence. Each step is checked by itself against tables of
// expected values, so a failure points to the step that went wrong.
TEST(ScreenStyle, VgaColoursOn256ColourTerminals) {
  const struct {
    int vga;
    int xterm;
  } rows[] = {
      {0, 16},    // black
      {1, 19},    // blue 0000AA: cube (0, 0, 175)
      {6, 130},   // brown AA5500: cube (175, 95, 0)
      {7, 248},   // light grey AAAAAA: the grey ramp's 168
      {8, 240},   // dark grey 555555: the grey ramp's 88
      {14, 227},  // yellow FFFF55: cube (255, 255, 95)
      {15, 231},  // white
  };
  for (const auto& row : rows)
    EXPECT_EQ(xterm256_for_vga(row.vga), row.xterm) << row.vga;
}

TEST(ScreenStyle, AnsiColoursSwapRedAndBlue) {
  EXPECT_EQ(terminal_colour(1, ColourDepth::eight), 4);  // blue
  EXPECT_EQ(terminal_colour(4, ColourDepth::eight), 1);  // red
  EXPECT_EQ(terminal_colour(6, ColourDepth::eight), 3);  // brown as yellow
  EXPECT_EQ(terminal_colour(9, ColourDepth::eight), 4);  // light blue: blue, made bright by bold
  // With sixteen colours the bright bit survives the swap: 9 is 1 + 8, blue 1 becomes 4, and 4 + 8
  // gives 12.
  EXPECT_EQ(terminal_colour(9, ColourDepth::sixteen), 12);
}

TEST(ScreenStyle, ColourAttributes) {
  // The flags of CellStyle stand in the order bold, blink, underline, reverse, invisible. The low
  // four bits of the attribute are the foreground, the next three the background and the top bit
  // blink, so CEh is 14 on 4, blinking. The same 1Fh needs bold only with eight colours, where 15
  // can't be sent as a colour of its own. Without colours, 70h turns into reverse video.
  const struct {
    std::uint8_t attribute;
    ColourDepth depth;
    CellStyle style;
  } rows[] = {
      {0x07, ColourDepth::full256, {7, 0, false, false, false, false, false}},
      {0x1F, ColourDepth::full256, {15, 1, false, false, false, false, false}},
      {0x1F, ColourDepth::eight, {15, 1, true, false, false, false, false}},
      {0x1F, ColourDepth::sixteen, {15, 1, false, false, false, false, false}},
      {0x78, ColourDepth::full256, {8, 7, false, false, false, false, false}},
      {0xCE, ColourDepth::full256, {14, 4, false, true, false, false, false}},  // blink bit
      {0x00, ColourDepth::eight, {0, 0, false, false, false, false, true}},
      {0x08, ColourDepth::eight, {8, 0, true, false, false, false, false}},
      {0x70, ColourDepth::none, {0, 7, false, false, false, true, false}},
      {0x0F, ColourDepth::none, {15, 0, true, false, false, false, false}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(cell_style(row.attribute, false, row.depth), row.style) << int(row.attribute);
  }
}

TEST(ScreenStyle, MonochromeAttributes) {
  // Here the bits choose effects instead of colours: 01h and 09h underline, 70h reverses, 00h and
  // 08h hide the character. Bit 08h alone decides between foreground 7 and 15, which is why 0Ah
  // comes out as plain bright text.
  const struct {
    std::uint8_t attribute;
    bool underline, reverse, invisible, blink;
    int foreground;
  } rows[] = {
      {0x07, false, false, false, false, 7},  {0x0F, false, false, false, false, 15},
      {0x01, true, false, false, false, 7},   {0x09, true, false, false, false, 15},
      {0x70, false, true, false, false, 7},   {0x00, false, false, true, false, 7},
      {0x08, false, false, true, false, 15},  {0x87, false, false, false, true, 7},
      {0x0A, false, false, false, false, 15},  // colours mean nothing in mode 7
  };
  for (const auto& row : rows) {
    const CellStyle style = cell_style(row.attribute, true, ColourDepth::full256);
    EXPECT_EQ(style.underline, row.underline) << int(row.attribute);
    EXPECT_EQ(style.reverse, row.reverse) << int(row.attribute);
    EXPECT_EQ(style.invisible, row.invisible) << int(row.attribute);
    EXPECT_EQ(style.blink, row.blink) << int(row.attribute);
    EXPECT_EQ(style.foreground, row.foreground) << int(row.attribute);
    // The background stays 0 even for 70h, whose look comes from the reverse flag.
    EXPECT_EQ(style.background, 0) << int(row.attribute);
  }
}

TEST(ScreenStyle, SgrSequences) {
  char out[64];
  // Each sequence starts with 0, which resets the style before it, so no flag carries over.
  // Colours pass through the translation tested above: with sixteen colours 12 becomes 9 and is
  // sent as 91, and with eight 15 becomes bold and 37. Without colours only the flags are sent.
  const struct {
    CellStyle style;
    ColourDepth depth;
    const char* sgr;
  } rows[] = {
      {{7, 0, false, false, false, false, false}, ColourDepth::full256, "\x1b[0;38;5;248;48;5;16m"},
      {{15, 1, true, false, false, false, false}, ColourDepth::eight, "\x1b[0;1;37;44m"},
      {{12, 0, false, false, false, false, false}, ColourDepth::sixteen, "\x1b[0;91;40m"},
      {{7, 0, false, true, true, true, false}, ColourDepth::none, "\x1b[0;4;5;7m"},
  };
  for (const auto& row : rows) {
    const int length = sgr_sequence(row.style, row.depth, out);
    // The string is built from the returned length, so the test doesn't depend on a terminating
    // NUL.
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(length)), row.sgr);
  }
}

}  // namespace
}  // namespace terminal
