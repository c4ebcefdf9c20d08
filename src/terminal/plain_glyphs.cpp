// Code page 437 for a terminal without UTF-8: its line-drawing set and ASCII look-alikes.
#include "terminal/plain_glyphs.h"

#include <string_view>

namespace terminal {

namespace {

// One row of 16 code page 437 bytes per line, as the UTF-8 table is written, so that the two can
// be read side by side. Rows 20h to 7Fh are ASCII itself (7Fh, the house, is '^').
constexpr std::string_view ascii_rows =
    " oo******oo*****"  // 00h: faces, card suits, bullets, notes, sun
    "><|!PS-|^v><L-^v"  // 10h: pointers, arrows, pilcrow, section sign
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"  // 80h: accented letters
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"  // B0h: shades and lines
    "++++-++++++++=++"
    "+++++++++++#####"  // D0h: lines and blocks
    "aBGpSsutFOOd8fen"  // E0h: Greek letters and signs
    "=+><()/~o..vn2# ";
static_assert(ascii_rows.size() == 256);

// The line-drawing letters of B0h to DFh; a blank where the set has no glyph.
constexpr std::string_view line_rows =
    "aaaxuuukkuxkjjjk"   // B0h: ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    "mvwtqnttmlvwtqnv"   // C0h: └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "vwwmmllnnjl0    ";  // D0h: ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
constexpr std::uint8_t first_line_byte = 0xB0;
static_assert(line_rows.size() == 0x30);

}  // namespace

char line_drawing_letter(std::uint8_t byte) {
  if (byte < first_line_byte || byte >= first_line_byte + line_rows.size()) return 0;
  const char letter = line_rows[byte - first_line_byte];
  return letter == ' ' ? 0 : letter;
}

char ascii_glyph(std::uint8_t byte) {
  return ascii_rows[byte];
}

}  // namespace terminal
