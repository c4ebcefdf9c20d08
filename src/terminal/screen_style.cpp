/*
 * Turns a PC attribute byte into a style, and a style into colour numbers or escape codes for a
 * terminal. cell_style decodes the byte but keeps colours as VGA indices; terminal_colour maps an
 * index to the terminal's numbering, and sgr_sequence uses it to write the codes. Pass the same
 * depth to each step: at eight colours terminal_colour drops the bright bit, which survives only
 * as the bold flag set by cell_style.
 */
#include "terminal/screen_style.h"

namespace terminal {

namespace {

constexpr std::uint32_t vga_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// VGA orders blue, green, red in its bits; ANSI orders red, green, blue.
constexpr int ansi_for_vga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Entry 16 + 36 * r + 6 * g + b of the xterm palette has these levels for its three indices. The
// steps are uneven, so the nearest level is searched for, not calculated.
constexpr int cube_levels[6] = {0, 95, 135, 175, 215, 255};

// Squared distance orders colours as the true distance would and stays in integers; its maximum, 3
// * 255 * 255 = 195075, is far below the starting value 1 << 30.
constexpr int distance(std::uint32_t a, int r, int g, int b) {
  const int dr = static_cast<int>(a >> 16) - r;
  const int dg = static_cast<int>((a >> 8) & 0xFF) - g;
  const int db = static_cast<int>(a & 0xFF) - b;
  return dr * dr + dg * dg + db * db;
}

// The xterm colour nearest to each VGA colour, worked out once: the screen asks for it cell by
// cell.
struct Xterm256Colours {
  int colour[16];
};

// VGA red AA0000h lies nearest to cube level 175, index 3, giving 16 + 3 * 36 = 124. Light grey
// AAAAAAh is 75 from the cube's 175 but 12 from the ramp's 168, so it becomes 232 + 16 = 248.
constexpr Xterm256Colours nearest_xterm256_colours() {
  Xterm256Colours table{};
  for (int vga = 0; vga < 16; ++vga) {
    const std::uint32_t rgb = vga_palette[vga];
    int best = 16, best_distance = 1 << 30;
    for (int i = 0; i < 216; ++i) {
      const int d =
          distance(rgb, cube_levels[i / 36], cube_levels[(i / 6) % 6], cube_levels[i % 6]);
      if (d < best_distance) best = 16 + i, best_distance = d;
    }
    for (int i = 0; i < 24; ++i) {
      const int level = 8 + 10 * i;
      const int d = distance(rgb, level, level, level);
      if (d < best_distance) best = 232 + i, best_distance = d;
    }
    table.colour[vga] = best;
  }
  return table;
}

constexpr Xterm256Colours xterm256_colours = nearest_xterm256_colours();

// Digits come out lowest first and are then copied in reverse. The do loop makes 0 print as "0". n
// must not be negative or exceed four digits; no terminating zero is written.
char* put_number(char* out, int n) {
  char digits[4];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && count < 4);
  while (count > 0)
    *out++ = digits[--count];
  return out;
}

}  // namespace

std::uint32_t vga_rgb(int vga) {
  return vga_palette[vga & 15];
}

int xterm256_for_vga(int vga) {
  return xterm256_colours.colour[vga & 15];
}

int terminal_colour(int vga, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::full256:
      return xterm256_for_vga(vga);
    case ColourDepth::sixteen:
      // Bit 3 means bright in both orders and is carried over: VGA 9 gives 4 + 8 = 12.
      return ansi_for_vga[vga & 7] + (vga & 8);
    case ColourDepth::eight:
      return ansi_for_vga[vga & 7];
    case ColourDepth::none:
      // There is no colour number at this depth, so sgr_sequence leaves the colour codes out.
      return -1;
  }
  return -1;
}

CellStyle cell_style(std::uint8_t attribute, bool monochrome, ColourDepth depth) {
  CellStyle style;
  style.blink = (attribute & 0x80) != 0;
  const int foreground = attribute & 0x0F;
  // Three bits only, as the top bit is blink: 9Fh is blinking white, 15, on blue, 1.
  const int background = (attribute >> 4) & 0x07;
  if (monochrome) {
    const int foreground_bits = attribute & 0x07;
    const bool bright = (attribute & 0x08) != 0;
    style.background = 0;
    // The bright bit is left out of these tests, so 08h is invisible like 00h and 78h is reversed
    // like 70h.
    if (foreground_bits == 0 && background == 0) {
      style.invisible = true;
    } else if (foreground_bits == 0 && background == 7) {
      style.reverse = true;
    } else if (foreground_bits == 1) {
      style.underline = true;
    }
    style.foreground = bright ? 15 : 7;
    // Relies on ColourDepth being declared from fewest to most colours.
    if (bright && depth <= ColourDepth::eight) style.bold = true;
    return style;
  }
  style.foreground = foreground;
  style.background = background;
  if (depth <= ColourDepth::eight && (foreground & 8)) style.bold = true;
  if (depth == ColourDepth::none) {
    // Without colours a light background is the one thing worth showing: as reverse video.
    style.reverse = background != 0;
    // 11h would show its character in its own background, so it is hidden; 19h has the bright bit
    // and stays visible in bold.
    style.invisible = (foreground & 7) == background && !(foreground & 8);
    return style;
  }
  // Black on black: the character cannot be seen on a PC; with eight colours the colour pair for
  // it is the one the terminal reserves, so it is drawn as a blank instead.
  if (foreground == 0 && background == 0) style.invisible = true;
  return style;
}

// The leading 0 resets earlier attributes, so each sequence stands alone. Yellow on blue, 14 on 1,
// gives codes 0;93;44 at sixteen colours and 0;1;33;44 at eight. An invisible style adds no code,
// so the caller has to print a blank.
int sgr_sequence(const CellStyle& style, ColourDepth depth, char* out) {
  char* p = out;
  *p++ = '\x1b';
  *p++ = '[';
  *p++ = '0';
  auto flag = [&](bool on, char code) {
    if (!on) return;
    *p++ = ';';
    *p++ = code;
  };
  flag(style.bold, '1');
  flag(style.underline, '4');
  flag(style.blink, '5');
  flag(style.reverse, '7');
  if (depth == ColourDepth::full256) {
    for (const char* s = ";38;5;"; *s; ++s)
      *p++ = *s;
    p = put_number(p, terminal_colour(style.foreground, depth));
    for (const char* s = ";48;5;"; *s; ++s)
      *p++ = *s;
    p = put_number(p, terminal_colour(style.background, depth));
  } else if (depth != ColourDepth::none) {
    const int fg = terminal_colour(style.foreground, depth);
    *p++ = ';';
    // Bright colours have their own range from 90: colour 11 becomes 90 + 11 - 8 = 93.
    p = put_number(p, fg >= 8 ? 90 + fg - 8 : 30 + fg);
    *p++ = ';';
    p = put_number(p, 40 + terminal_colour(style.background, depth));
  }
  *p++ = 'm';
  return static_cast<int>(p - out);
}

}  // namespace terminal
