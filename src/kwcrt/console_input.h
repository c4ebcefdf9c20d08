// The console input device: line input with erase and recall for the standard input stream.
#ifndef QUORVEL_KWCRT_CONSOLE_INPUT_H
#define QUORVEL_KWCRT_CONSOLE_INPUT_H

#include <stdint.h>

#include "runtime/text_file.h"

namespace kwcrt {

// At most this many characters in a line, so that CR LF always fit behind it.
constexpr uint16_t max_console_line = 126;

uint16_t read_console_line(runtime::FileVar& stream);

}  // namespace kwcrt

#endif
