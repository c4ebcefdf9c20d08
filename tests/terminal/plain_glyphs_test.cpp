// The glyphs for a terminal without UTF-8: the line-drawing letters and the ASCII look-alikes.
#include "terminal/plain_glyphs.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/final_screen.h"

namespace terminal {
namespace {

// Checks the two fallbacks for a terminal without UTF-8, first each on its own and then the ASCII
// one through render_final_screen. Single and double lines share one letter, as C4h and CDh both
// give q, and a result of 0 means that the byte has no line-drawing letter.
TEST(PlainGlyphs, LinesComeFromTheLineDrawingSet) {
  const struct {
    std::uint8_t byte;
    char letter;
  } rows[] = {
      {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xDA, 'l'}, {0xC9, 'l'},
      {0xBF, 'k'}, {0xBB, 'k'}, {0xC0, 'm'}, {0xC8, 'm'}, {0xD9, 'j'}, {0xBC, 'j'},
      {0xC3, 't'}, {0xCC, 't'}, {0xB4, 'u'}, {0xB9, 'u'}, {0xC2, 'w'}, {0xCB, 'w'},
      {0xC1, 'v'}, {0xCA, 'v'}, {0xC5, 'n'}, {0xCE, 'n'}, {0xB1, 'a'}, {0xDB, '0'},
      {0xDF, 0},   {0xDC, 0},   {0x41, 0},   {0xAF, 0},   {0xE0, 0},
  };
  for (const auto& row : rows)
    EXPECT_EQ(line_drawing_letter(row.byte), row.letter) << int{row.byte};
}

TEST(PlainGlyphs, EveryByteHasAPrintableAsciiLookAlike) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = ascii_glyph(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << byte;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(c, byte);
    }
  }
  const std::string samples = {ascii_glyph(0x80), ascii_glyph(0x82), ascii_glyph(0x9A),
                               ascii_glyph(0xC4), ascii_glyph(0xB3), ascii_glyph(0xDA),
                               ascii_glyph(0xB1), ascii_glyph(0x00), ascii_glyph(0xFF)};
  EXPECT_EQ(samples, "CeU-|+#  ");
}

TEST(PlainGlyphs, TheFinalScreenInAscii) {
  const emulator::Cell cells[] = {{0xDA, 0x07}, {0xC4, 0x07}, {0x82, 0x07}, {0x20, 0x07}};
  // final_screen_room sizes the buffer from rows and columns, so the row can't be cut for want of
  // space.
  std::string out(final_screen_room(1, 4), '\0');
  // The last argument, false, selects the ASCII glyphs; the blank fourth cell is dropped as a
  // trailing one.
  out.resize(render_final_screen(cells, 1, 4, false, ColourDepth::none, false, out.data(),
                                 out.size(), false));
  EXPECT_EQ(out, "+-e\n");
}

}  // namespace
}  // namespace terminal
