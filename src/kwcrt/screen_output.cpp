// The console's text streams: binding a standard stream to the console and its operations.
#include "kwcrt/screen_output.h"

#include "kwcrt/console_input.h"
#include "kwcrt/keyboard.h"

namespace kwcrt {

void connect_console_stream(runtime::FileVar& stream) {
  stream.mode = runtime::FileMode::closed;
  stream.capacity = runtime::text_buffer_size;
  stream.buffer = stream.own_buffer;
  stream.open = console_open;
  stream.name[0] = '\0';
}

uint16_t console_open(runtime::FileVar& stream) {
  if (stream.mode == runtime::FileMode::reading) {
    stream.transfer = read_console_line;
    stream.flush = console_no_op;
    stream.close = console_no_op;
  } else {
    stream.mode = runtime::FileMode::writing;
    stream.transfer = console_write;
    stream.flush = console_write;
    stream.close = console_no_op;
  }
  return 0;
}

uint16_t console_write(runtime::FileVar& stream) {
  const uint16_t count = stream.position;
  stream.position = 0;
  if (count > 0) {
    if (console.use_video_memory) {
      write_block_direct(stream.buffer, count);
    } else {
      for (uint16_t i = 0; i < count; ++i)
        put_char(stream.buffer[i]);
    }
  }
  // Even an empty flush checks: a write statement is where a pending Ctrl-Break takes effect.
  check_break();
  return 0;
}

uint16_t console_no_op(runtime::FileVar&) {
  return 0;
}

}  // namespace kwcrt
