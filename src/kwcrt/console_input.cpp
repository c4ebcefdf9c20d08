// Line input for the standard input stream: keys edited into one line in the stream's buffer.
#include "kwcrt/console_input.h"

#include "kwcrt/console_state.h"
#include "kwcrt/keyboard.h"
#include "kwcrt/screen_output.h"

namespace kwcrt {

namespace {

constexpr uint8_t ctrl_a = 0x01;
constexpr uint8_t ctrl_d = 0x04;
constexpr uint8_t ctrl_f = 0x06;
using control::backspace;
using control::carriage_return;
using control::line_feed;
constexpr uint8_t ctrl_s = 0x13;
constexpr uint8_t ctrl_z = 0x1A;
constexpr uint8_t escape = 0x1B;
constexpr uint8_t blank = 0x20;

struct LineInput {
  uint8_t* buffer;
  uint16_t length;       // characters of the line stored so far
  uint16_t recall_mark;  // the buffer holds characters up to here that may be shown again
};

// Takes the last character off the screen and the line; it stays in the buffer for recall.
bool erase_one(LineInput& line) {
  if (line.length == 0) return false;
  put_char(backspace);
  put_char(blank);
  put_char(backspace);
  --line.length;
  return true;
}

// Brings back the buffer's next character, left there by the previous line or by an erase.
bool show_one_again(LineInput& line) {
  if (line.length == line.recall_mark) return false;
  const uint8_t ch = line.buffer[line.length];
  if (ch < blank) return false;
  put_char(ch);
  ++line.length;
  return true;
}

}  // namespace

uint16_t read_console_line(runtime::FileVar& stream) {
  LineInput line = {stream.buffer, 0, stream.position};
  bool finished = false;
  while (!finished) {
    console.pending_scan_code = 0;  // the second half of an extended key means nothing here
    const uint8_t ch = read_char();
    switch (ch) {
      case backspace:
      case ctrl_s:
        erase_one(line);
        break;
      case escape:
      case ctrl_a:
        while (erase_one(line)) {
        }
        break;
      case ctrl_d:
        show_one_again(line);
        break;
      case ctrl_f:
        while (show_one_again(line)) {
        }
        break;
      case ctrl_z:
        if (console.accept_ctrl_z) {
          // The text layer reads Ctrl-Z as the end of the input: no echo, no line end.
          line.buffer[line.length++] = ctrl_z;
          finished = true;
        }
        break;
      case carriage_return:
        put_newline();
        line.buffer[line.length++] = carriage_return;
        line.buffer[line.length++] = line_feed;
        finished = true;
        break;
      default:
        if (ch < blank || line.length == max_console_line) break;
        line.buffer[line.length++] = ch;
        put_char(ch);
        if (line.length > line.recall_mark) line.recall_mark = line.length;
        break;
    }
  }
  stream.position = 0;
  stream.end = line.length;
  return 0;
}

}  // namespace kwcrt
