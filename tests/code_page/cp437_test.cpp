// Code page 437 glyphs, typed characters back to bytes, and UTF-8.
#include "code_page/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace code_page {
namespace {

TEST(Cp437, ControlCodesShowAsTheirPcGlyphs) {
  // The string holds no glyph for 00h, so byte 01h is expected[0] and 1Fh is expected[30], the
  // last of the 31. That is why the loop starts at 1 and takes byte - 1 as the index.
  const std::u32string expected = U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  for (int byte = 1; byte < 0x20; ++byte) {
    EXPECT_EQ(cp437_glyph(static_cast<std::uint8_t>(byte)), expected[byte - 1]) << byte;
  }
}

TEST(Cp437, NoByteReachesTheTerminalAsAControlCharacter) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = cp437_glyph(static_cast<std::uint8_t>(byte));
    EXPECT_GE(glyph, 0x20u) << byte;
    EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << byte;  // C1 controls such as CSI
  }
}

TEST(Cp437, GlyphsOfTheUpperHalf) {
  const struct {
    std::uint8_t byte;
    char32_t glyph;
  } rows[] = {
      {0x00, U' '}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9B, U'¢'},      {0x9E, U'₧'},
      {0xB0, U'░'}, {0xC4, U'─'}, {0xDA, U'┌'}, {0xDB, U'█'},      {0xE0, U'α'},
      {0xE1, U'ß'}, {0xEA, U'Ω'}, {0xFE, U'■'}, {0xFF, U'\u00A0'}, {'A', U'A'},
  };
  for (const auto& row : rows)
    EXPECT_EQ(cp437_glyph(row.byte), row.glyph) << int(row.byte);
}

TEST(Cp437, EveryGlyphFrom7FhOnMapsBackToItsByte) {
  std::set<char32_t> seen;
  // Bytes below 20h are left out because their glyphs do not map back: TypedCharacters expects
  // nothing for the glyph of 01h.
  for (int byte = 0x20; byte < 256; ++byte) {
    const char32_t glyph = cp437_glyph(static_cast<std::uint8_t>(byte));
    // If two bytes shared a glyph, only one of them could come back from cp437_from_unicode, so
    // uniqueness is checked next to the round trip.
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph used twice at " << byte;
    EXPECT_EQ(cp437_from_unicode(glyph), static_cast<std::uint8_t>(byte)) << byte;
  }
}

// Several characters may type one byte: ß and β both give E1h, µ (U+00B5) and μ (U+03BC) both give
// E6h.
TEST(Cp437, TypedCharacters) {
  const struct {
    char32_t typed;
    std::optional<std::uint8_t> byte;
  } rows[] = {
      {U'a', 'a'},
      {U'~', '~'},
      {U'é', 0x82},
      {U'Ñ', 0xA5},
      {U'ß', 0xE1},
      {U'\u03B2', 0xE1},
      {U'µ', 0xE6},
      {U'\u03BC', 0xE6},
      {U'½', 0xAB},
      {U'€', std::nullopt},
      {U'中', std::nullopt},
      {U'☺', std::nullopt},  // the glyph of 01h is not a key that types 01h
      {U'\u0007', std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(cp437_from_unicode(row.typed), row.byte) << std::hex << int(row.typed);
  }
}

TEST(Cp437, Utf8Encoding) {
  const struct {
    char32_t c;
    const char* utf8;
  } rows[] = {
      {U'A', "A"}, {U'é', "\xC3\xA9"}, {U'─', "\xE2\x94\x80"}, {U'\U0001F600', "\xF0\x9F\x98\x80"}};
  for (const auto& row : rows) {
    // append_utf8 adds to the end of its string, so each row needs a fresh one. The rows cover
    // encodings of one to four bytes.
    std::string out;
    append_utf8(out, row.c);
    EXPECT_EQ(out, row.utf8);
  }
}

}  // namespace
}  // namespace code_page
