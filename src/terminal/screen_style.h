// How a PC text attribute looks on a terminal: colours (the VGA palette on 256-colour terminals,
// the nearest of eight colours with bold for bright on others) or, in mode 7, the monochrome
// meanings of the attribute byte.
#ifndef QUORVEL_TERMINAL_SCREEN_STYLE_H
#define QUORVEL_TERMINAL_SCREEN_STYLE_H

#include <cstdint>

namespace terminal {

enum class ColourDepth {
  none,     // no colours: bold, underline and reverse only
  eight,    // the eight ANSI colours; bright foregrounds are bold
  sixteen,  // the sixteen ANSI colours
  full256,  // the xterm 256-colour palette: the VGA colours themselves
};

// The colours of one cell as VGA palette indices, and the terminal attributes on top.
struct CellStyle {
  int foreground = 7;  // 0 to 15
  int background = 0;  // 0 to 7
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
  bool invisible = false;  // the character does not show: draw a blank
  bool operator==(const CellStyle&) const = default;
};

// `monochrome` is the meaning of video mode 7: 01h underlined, bit 3 bright, 70h reverse, 00h and
// 08h invisible. Otherwise bits 0-3 are the foreground, 4-6 the background, bit 7 blink.
CellStyle cell_style(std::uint8_t attribute, bool monochrome, ColourDepth depth);

// The terminal's colour number for VGA colour `vga` (0 to 15) at `depth`. At eight colours a
// bright colour gives its dark one (the bold attribute brightens it).
int terminal_colour(int vga, ColourDepth depth);

// The xterm 256-colour entry closest to VGA colour `vga`, from the colour cube and grey ramp
// (16 to 255; the first 16 entries follow the terminal's theme and are avoided).
int xterm256_for_vga(int vga);

// The VGA palette as 0xRRGGBB.
std::uint32_t vga_rgb(int vga);

// The SGR escape sequence that selects `style` (for text printed after the screen has closed),
// written into `out` without a terminating zero; returns its length (at most 40). With
// ColourDepth::none only bold, underline, blink and reverse are used.
int sgr_sequence(const CellStyle& style, ColourDepth depth, char* out);

}  // namespace terminal

#endif
