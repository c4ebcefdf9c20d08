// The bytes a terminal sends turned into PC key events with BIOS scan codes.
#include "terminal/terminal_keys.h"

#include <cstdint>
#include <optional>

#include "code_page/cp437.h"

namespace terminal {

namespace keys = emulator::keys;
using emulator::KeyEvent;

namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::size_t max_sequence_length = 32;

// The modifier bits of an xterm-style sequence: the parameter is 1 + these bits.
constexpr int shift_bit = 1, alt_bit = 2, ctrl_bit = 4;

struct Step {
  std::size_t used = 0;  // bytes consumed; 0 means the sequence is not complete yet
  std::optional<KeyEvent> key;
};

constexpr Step need_more() {
  return {};
}
Step one(std::size_t used, KeyEvent key) {
  return {used, key};
}
Step skip(std::size_t used) {
  return {used, std::nullopt};
}

// BIOS scan codes of the function keys: plain, with Shift, with Ctrl, with Alt.
constexpr std::uint8_t function_scan[12][4] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
};

KeyEvent function_key(int n, int modifiers) {
  if (modifiers & alt_bit) return keys::bios(function_scan[n - 1][3] << 8);
  if (modifiers & ctrl_bit) return keys::bios(function_scan[n - 1][2] << 8);
  if (modifiers & shift_bit) return keys::bios(function_scan[n - 1][1] << 8);
  return keys::function_key(n);
}

// The cursor-block keys: the key itself, and the BIOS words with Ctrl and with Alt. Shift is
// dropped: a PC with Num Lock off gives the plain key for Shift with a cursor key.
enum class CursorKey { up, down, right, left, home, end, insert, del, page_up, page_down };

struct CursorWords {
  std::uint16_t ctrl, alt;
};

constexpr CursorWords cursor_words[] = {
    {0x8D00, 0x9800}, {0x9100, 0xA000}, {0x7400, 0x9D00}, {0x7300, 0x9B00}, {0x7700, 0x9700},
    {0x7500, 0x9F00}, {0x9200, 0xA200}, {0x9300, 0xA300}, {0x8400, 0x9900}, {0x7600, 0xA100},
};

KeyEvent cursor_key(CursorKey key, int modifiers) {
  const CursorWords& words = cursor_words[static_cast<int>(key)];
  if (modifiers & ctrl_bit) {
    if (key == CursorKey::left) return keys::ctrl_left;
    if (key == CursorKey::right) return keys::ctrl_right;
    return keys::bios(words.ctrl);
  }
  if (modifiers & alt_bit) return keys::bios(words.alt);
  switch (key) {
    case CursorKey::up:
      return keys::up;
    case CursorKey::down:
      return keys::down;
    case CursorKey::right:
      return keys::right;
    case CursorKey::left:
      return keys::left;
    case CursorKey::home:
      return keys::home;
    case CursorKey::end:
      return keys::end;
    case CursorKey::insert:
      return keys::insert;
    case CursorKey::del:
      return keys::del;
    case CursorKey::page_up:
      return keys::page_up;
    case CursorKey::page_down:
      return keys::page_down;
  }
  return keys::escape;
}

// The final letter of a cursor or function key sequence (CSI or SS3 form), if it names one.
std::optional<KeyEvent> lettered_key(char final, int modifiers) {
  switch (final) {
    case 'A':
      return cursor_key(CursorKey::up, modifiers);
    case 'B':
      return cursor_key(CursorKey::down, modifiers);
    case 'C':
      return cursor_key(CursorKey::right, modifiers);
    case 'D':
      return cursor_key(CursorKey::left, modifiers);
    case 'H':
      return cursor_key(CursorKey::home, modifiers);
    case 'F':
      return cursor_key(CursorKey::end, modifiers);
    case 'P':
      return function_key(1, modifiers);
    case 'Q':
      return function_key(2, modifiers);
    case 'R':
      return function_key(3, modifiers);
    case 'S':
      return function_key(4, modifiers);
    default:
      return std::nullopt;
  }
}

// CSI n ~ (VT220 style).
std::optional<KeyEvent> numbered_key(int n, int modifiers) {
  switch (n) {
    case 1:
    case 7:
      return cursor_key(CursorKey::home, modifiers);
    case 4:
    case 8:
      return cursor_key(CursorKey::end, modifiers);
    case 2:
      return cursor_key(CursorKey::insert, modifiers);
    case 3:
      return cursor_key(CursorKey::del, modifiers);
    case 5:
      return cursor_key(CursorKey::page_up, modifiers);
    case 6:
      return cursor_key(CursorKey::page_down, modifiers);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return function_key(n - 10, modifiers);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return function_key(n - 11, modifiers);
    case 23:
    case 24:
      return function_key(n - 12, modifiers);
    default:
      return std::nullopt;
  }
}

// Parameters of a sequence: "1;5" gives first 1, modifier bits 4.
struct Parameters {
  int first = 0;
  int modifiers = 0;
  int count = 0;
};

Parameters parse_parameters(std::string_view text) {
  Parameters p;
  int values[2] = {0, 1};
  int index = 0;
  for (char c : text) {
    if (c == ';') {
      if (++index == 2) break;
      values[index] = 0;
    } else if (c >= '0' && c <= '9') {
      values[index] = values[index] * 10 + (c - '0');
      if (values[index] > 1000) values[index] = 1000;
    }
  }
  p.first = values[0];
  p.count = text.empty() ? 0 : index + 1;
  if (values[1] > 1) p.modifiers = values[1] - 1;
  return p;
}

// The scan code of a letter or digit key, as Alt with that key gives it (character 0).
std::optional<std::uint16_t> alt_word(std::uint8_t c) {
  constexpr std::string_view rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  constexpr std::uint8_t row_start[] = {0x10, 0x1E, 0x2C};
  if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
  for (int row = 0; row < 3; ++row) {
    std::size_t at = rows[row].find(static_cast<char>(c));
    if (at != std::string_view::npos) return static_cast<std::uint16_t>((row_start[row] + at) << 8);
  }
  if (c >= '1' && c <= '9') return static_cast<std::uint16_t>((0x78 + c - '1') << 8);
  if (c == '0') return 0x8100;
  return std::nullopt;
}

// An escape sequence: CSI (ESC [), SS3 (ESC O), the Linux console's ESC [ [ letter, or ESC with a
// letter or digit for Alt. Anything else after ESC leaves the ESC as a key of its own.
Step escape_sequence(std::string_view b, bool more_may_come) {
  if (b.size() < 2) return more_may_come ? need_more() : one(1, keys::escape);
  const char introducer = b[1];
  if (introducer == '[' || introducer == 'O') {
    if (introducer == '[' && b.size() >= 3 && b[2] == '[') {  // Linux console F1 to F5
      if (b.size() < 4) return more_may_come ? need_more() : one(1, keys::escape);
      if (b[3] >= 'A' && b[3] <= 'E') return one(4, function_key(b[3] - 'A' + 1, 0));
      return skip(4);
    }
    std::size_t i = 2;
    while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x3F)
      ++i;                                                     // parameters and intermediates
    if (i > max_sequence_length) return one(1, keys::escape);  // no key sends this much
    if (i == b.size()) return more_may_come ? need_more() : one(1, keys::escape);
    const char final = b[i];
    if (final < 0x40 || final > 0x7E) return one(1, keys::escape);  // not a sequence after all
    const Parameters p = parse_parameters(b.substr(2, i - 2));
    const std::size_t used = i + 1;
    if (introducer == 'O') {
      switch (final) {
        case 'M':
          return one(used, keys::enter);  // keypad Enter in application mode
        case 'a':
          return one(used, cursor_key(CursorKey::up, ctrl_bit));  // rxvt Ctrl-arrows
        case 'b':
          return one(used, cursor_key(CursorKey::down, ctrl_bit));
        case 'c':
          return one(used, cursor_key(CursorKey::right, ctrl_bit));
        case 'd':
          return one(used, cursor_key(CursorKey::left, ctrl_bit));
        default:
          break;
      }
    }
    if (final == '~') {
      if (auto key = numbered_key(p.first, p.modifiers)) return one(used, *key);
      return skip(used);
    }
    if (final == 'Z') return one(used, keys::bios(0x0F00));  // Shift-Tab
    // Older terminals give the modifier alone, as the only parameter: CSI 5 D for Ctrl-Left.
    const int modifiers = p.count == 1 && p.first > 1 ? p.first - 1 : p.modifiers;
    if (auto key = lettered_key(final, modifiers)) return one(used, *key);
    return skip(used);  // a sequence for something that is not a key (focus, reports)
  }
  if (auto word = alt_word(static_cast<std::uint8_t>(introducer))) return one(2, keys::bios(*word));
  return one(1, keys::escape);
}

// One UTF-8 encoded character, as the code page 437 character it stands for.
Step utf8_character(std::string_view b, bool more_may_come) {
  const code_page::Utf8Character character = code_page::decode_utf8(b);
  switch (character.status) {
    case code_page::Utf8Character::Status::incomplete:
      return more_may_come ? need_more() : skip(1);
    case code_page::Utf8Character::Status::invalid:
      return skip(1);  // not the start of a character
    case code_page::Utf8Character::Status::ok:
      break;
  }
  // A character that code page 437 lacks cannot be typed on a PC either.
  if (auto byte = code_page::cp437_from_unicode(character.code_point)) {
    return one(character.length, keys::alt_numpad(*byte));
  }
  return skip(character.length);
}

// A control character, as the PC key that produces it.
KeyEvent control_character(std::uint8_t c) {
  switch (c) {
    case 0x00:
      return keys::bios(0x0300);  // Ctrl-2 (Ctrl-@)
    case 0x03:
      return keys::ctrl_break;  // Ctrl-C, the terminal's interrupt key, interrupts here too
    case 0x08:
      return keys::backspace;  // many terminals send Ctrl-H for Backspace
    case 0x09:
      return keys::tab;
    case 0x0D:
      return keys::enter;
    case 0x1C:
      return keys::ctrl_break;  // Ctrl-\ stands for the PC's Ctrl-Break
    case 0x1D:
      return keys::bios(0x1B1D);  // Ctrl-]
    case 0x1E:
      return keys::bios(0x071E);  // Ctrl-^
    case 0x1F:
      return keys::bios(0x0C1F);  // Ctrl-_
    case 0x7F:
      return keys::backspace;
    default:
      return keys::ctrl(static_cast<char>('A' + c - 1));
  }
}

Step next_key(std::string_view b, bool more_may_come) {
  const auto c = static_cast<std::uint8_t>(b[0]);
  if (c == esc) return escape_sequence(b, more_may_come);
  if (c < 0x20 || c == 0x7F) return one(1, control_character(c));
  if (c < 0x80) return one(1, keys::character(c));
  return utf8_character(b, more_may_come);
}

}  // namespace

void KeyTranslator::feed(std::string_view bytes, std::vector<KeyEvent>& out) {
  held_.append(bytes);
  translate(true, out);
}

void KeyTranslator::flush(std::vector<KeyEvent>& out) {
  translate(false, out);
}

void KeyTranslator::translate(bool more_may_come, std::vector<KeyEvent>& out) {
  std::size_t at = 0;
  while (at < held_.size()) {
    const Step step = next_key(std::string_view(held_).substr(at), more_may_come);
    if (step.used == 0) break;
    if (step.key) out.push_back(*step.key);
    at += step.used;
  }
  held_.erase(0, at);
}

}  // namespace terminal
