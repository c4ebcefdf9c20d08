// The title screen's logo and notice, its small palette (with a variant for monochrome displays)
// and a one-slot save and restore of the console's text attribute.
#ifndef QUORVEL_INSTALLER_BANNER_H
#define QUORVEL_INSTALLER_BANNER_H

#include <stdint.h>

#include "runtime/bounded_string.h"

namespace installer {

struct Palette {
  uint8_t highlight_colour;  // the key name in the title's hint line
  uint8_t logo_colour_1;     // logo lines 3 and 4
  uint8_t logo_colour_2;     // logo lines 5 and 6
};

extern Palette palette;
// A single slot, not a stack: every push_colour overwrites it.
extern uint8_t saved_colour;

constexpr int logo_line_count = 8;
extern const runtime::BoundedString logo[logo_line_count];
extern const runtime::BoundedString notice_line;

void choose_palette();
void show_banner();
void push_colour(uint8_t attribute);
void pop_colour();

}  // namespace installer

#endif
