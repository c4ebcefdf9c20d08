// Interrupt 10h, the video BIOS: a dispatch on AH.
#include "emulator/video/video.h"
#include "machine/machine.h"

namespace emulator::video_bios {

// Routes a video request by AH: the mode and cursor setters get their values unpacked from the
// registers, while the other services take the whole register set and can write their results back
// into it.
void request(machine::Registers& r) {
  switch (r.ah) {
    case 0x00:
      set_mode(r.al);
      break;
    case 0x01:
      set_cursor_shape(r.cx);
      break;
    case 0x02:
      set_cursor(r.bh, r.dh, r.dl);
      break;
    case 0x03:
      get_cursor(r);
      break;
    case 0x06:
      scroll_up(r);
      break;
    case 0x07:
      scroll_down(r);
      break;
    case 0x08:
      read_cell(r);
      break;
    case 0x09:
      write_cells(r);
      break;
    case 0x0E:
      teletype(r);
      break;
    case 0x0F:
      get_mode(r);
      break;
    case 0x11:
      character_set(r);
      break;
    case 0x12:
      alternate_select(r);
      break;
    case 0x4F:
      vesa(r);
      break;
    // An unlisted function leaves the registers as they came.
    default:
      break;
  }
}

}  // namespace emulator::video_bios
