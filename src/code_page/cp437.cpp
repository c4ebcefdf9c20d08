// Code page 437 glyphs as Unicode and back, and UTF-8 in both directions.
#include "code_page/cp437.h"

#include <utility>

namespace code_page {

namespace {

// Written out as text, one row of 16 characters per line, so the table can be checked by eye.
constexpr std::u32string_view glyphs =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./"
    U"0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNO"
    U"PQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmno"
    U"pqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(glyphs.size() == 256);

// Other code points that people type for the same characters.
constexpr std::pair<char32_t, std::uint8_t> look_alikes[] = {
    {U'\u03B2', 0xE1},  // Greek small beta for the sharp s
    {U'\u03BC', 0xE6},  // Greek small mu for the micro sign
    {U'\u2126', 0xEA},  // ohm sign for omega
    {U'\u2205', 0xED},  // empty set for phi
    {U'\u03D5', 0xED},  // phi symbol
    {U'\u2208', 0xEE},  // element of for epsilon
};

}  // namespace

char32_t cp437_glyph(std::uint8_t byte) {
  return glyphs[byte];
}

std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<std::uint8_t>(code_point);
  // The glyphs of the control codes and of 00h are not what a terminal sends for a key; the
  // search starts at 7Fh so a typed glyph like the smiley never turns into a control character.
  for (int byte = 0x7F; byte < 256; ++byte) {
    if (glyphs[byte] == code_point) return static_cast<std::uint8_t>(byte);
  }
  for (const auto& [look_alike, byte] : look_alikes) {
    if (look_alike == code_point) return byte;
  }
  return std::nullopt;
}

std::size_t put_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

void append_utf8(std::string& out, char32_t c) {
  char bytes[max_utf8_length];
  out.append(bytes, put_utf8(c, bytes));
}

Utf8Character decode_utf8(std::string_view bytes) {
  using Status = Utf8Character::Status;
  if (bytes.empty()) return {Status::incomplete, 0, 0};
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  std::size_t length;
  char32_t c;
  if (lead < 0x80) {
    return {Status::ok, lead, 1};
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07;
  } else {
    return {Status::invalid, 0, 0};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return {Status::incomplete, 0, 0};
    const auto next = static_cast<std::uint8_t>(bytes[i]);
    if ((next & 0xC0) != 0x80) return {Status::invalid, 0, 0};
    c = (c << 6) | (next & 0x3F);
  }
  return {Status::ok, c, length};
}

std::string utf8_text(std::string_view cp437, Tabs tabs) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte >= 0x20 && byte < 0x7F) || (byte == '\t' && tabs == Tabs::kept)) {
      out += c;
    } else {
      append_utf8(out, cp437_glyph(byte));
    }
  }
  return out;
}

}  // namespace code_page
