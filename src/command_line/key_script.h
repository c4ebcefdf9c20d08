// The keys of a scripted run (`quorvel --keys SCRIPT`): printable characters stand for themselves,
// named keys are written in braces in any case ({Enter}, {f1}, {BREAK}), and {{ is a literal {.
#ifndef QUORVEL_COMMAND_LINE_KEY_SCRIPT_H
#define QUORVEL_COMMAND_LINE_KEY_SCRIPT_H

#include <string>
#include <string_view>
#include <vector>

#include "emulator/core/emulator.h"

namespace command_line {

struct KeyScript {
  std::vector<emulator::KeyEvent> keys;
  std::string error;  // empty when the script is good; otherwise what is wrong and where
};

// Reads a script. Characters are UTF-8 and are typed as their code page 437 characters; a
// character that code page lacks, a control character, an unknown name and an unclosed brace
// make the script malformed.
KeyScript parse_key_script(std::string_view script);

// The key that types the first character of `text` (UTF-8), as a script types it, appended to
// `keys`. Returns the bytes the character takes, or 0 with `problem` set when it cannot be typed.
std::size_t next_character_key(std::string_view text, std::vector<emulator::KeyEvent>& keys,
                               std::string& problem);

}  // namespace command_line

#endif
