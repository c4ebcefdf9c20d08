// The title screen's logo and notice, its palette, and the one-slot save of the text attribute.
#include "installer/banner.h"

#include "kwcrt/console_state.h"
#include "runtime/text_file.h"

namespace installer {

namespace {

constexpr uint8_t bright_white = 0x0F;
constexpr uint8_t green = 0x02;
constexpr uint8_t light_grey = 0x07;

// The logo is drawn in ASCII here and turned into the line-drawing characters at compile time:
// '+' is the corner DAh, '-' the horizontal line C4h.
constexpr runtime::BoundedString logo_line(const char* picture) {
  runtime::BoundedString line = runtime::make_string(picture);
  for (int i = 0; i < line.length; ++i) {
    if (line.chars[i] == '+') line.chars[i] = 0xDA;
    if (line.chars[i] == '-') line.chars[i] = 0xC4;
  }
  return line;
}

}  // namespace

Palette palette = {0x78, 0x07, 0x0A};
uint8_t saved_colour = 0x0A;

// T A R P I N in a frame: a rule above and below, a border left and right.
constinit const runtime::BoundedString logo[logo_line_count] = {
    logo_line("      +-------------------------------------------------------------------"),
    logo_line("       +  +------- +------+ +------+ +------+  +------ +-     +  +"),
    logo_line("       +     +     +      + +      + +      +     +    + -    +  +"),
    logo_line("       +     +     +------+ +------+ +------+     +    +  -   +  +----"),
    logo_line("       +     +     +      + +   -+   +            +    +   -  +  +"),
    logo_line("       +     +     +      + +     +  +            +    +    - +  +"),
    logo_line("       +     +     +      + +      + +         +------ +     -+  +"),
    logo_line("      +-------------------------------------------------------------------"),
};

constinit const runtime::BoundedString notice_line =
    runtime::make_string("                    TARPIN.SYS setup by QUORVEL");

void choose_palette() {
  if (kwcrt::get_startup_video_mode() == kwcrt::monochrome_text_mode) {
    palette.highlight_colour = 0x70;
    palette.logo_colour_1 = 0x0F;
    palette.logo_colour_2 = 0x07;
  }
}

void push_colour(uint8_t attribute) {
  saved_colour = kwcrt::console.text_attribute;
  kwcrt::console.text_attribute = attribute;
}

void pop_colour() {
  kwcrt::console.text_attribute = saved_colour;
}

void show_banner() {
  using runtime::output;
  push_colour(bright_white);
  runtime::write_line(output, "");
  runtime::write_line(output, logo[0]);
  runtime::write_line(output, logo[1]);
  push_colour(palette.logo_colour_1);
  runtime::write_line(output, logo[2]);
  runtime::write_line(output, logo[3]);
  push_colour(palette.logo_colour_2);
  runtime::write_line(output, logo[4]);
  runtime::write_line(output, logo[5]);
  push_colour(green);
  runtime::write_line(output, logo[6]);
  runtime::write_line(output, logo[7]);
  push_colour(light_grey);
  runtime::write_line(output, "");
  runtime::write_line(output, notice_line);
}

}  // namespace installer
