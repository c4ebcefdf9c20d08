// The video BIOS calls the console makes, each with its registers as the service list gives them.
#include "kwcrt/video_bios.h"

namespace kwcrt {

void video_bios_call(machine::Registers& r) {
  const uint16_t si = r.si;
  const uint16_t di = r.di;
  const uint16_t es = r.es;
  machine::call_interrupt(video_interrupt, r);
  r.si = si;
  r.di = di;
  r.es = es;
}

CellPos read_bios_cursor() {
  machine::Registers r{};
  r.ah = 0x03;
  r.bh = 0;
  video_bios_call(r);
  return r.dx;
}

void set_bios_cursor(CellPos position) {
  machine::Registers r{};
  r.ah = 0x02;
  r.bh = 0;
  r.dx = position;
  video_bios_call(r);
}

void scroll_up(uint8_t lines, CellPos top_left, CellPos bottom_right) {
  machine::Registers r{};
  r.ah = 0x06;
  r.al = lines;
  r.bh = console.text_attribute;
  r.cx = top_left;
  r.dx = bottom_right;
  video_bios_call(r);
}

void sound_bell() {
  machine::Registers r{};
  r.ax = 0x0E07;
  video_bios_call(r);
}

uint8_t current_video_mode() {
  return machine::read_byte(bios_data_segment, bios_video_mode);
}

}  // namespace kwcrt
