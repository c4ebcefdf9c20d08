// The video adapter's record, and its program-load state.
#include "emulator/video/video_state.h"

namespace emulator {

VideoState video_state;

void reset_video_state() {
  VideoState& s = video_state;
  s.crtc = {};
  s.vga_scan_lines = 400;
  s.bell_count = 0;
}

}  // namespace emulator
