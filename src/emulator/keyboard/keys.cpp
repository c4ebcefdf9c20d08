// Keys of a US keyboard as BIOS words: the scan code of the key in the high byte, the character
// it produces in the low byte.
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/core/machine_terms.h"

namespace emulator::keys {
namespace {

// Scan code of the key that types each printable ASCII character (20h to 7Eh), shifted or not.
constexpr std::uint8_t printable_scan[0x5F] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

constexpr KeyEvent word(std::uint16_t bios_word) {
  return {KeyEvent::Kind::key, bios_word};
}

std::uint8_t scan_of(std::uint8_t c) {
  return printable_scan[c - 0x20];
}

}  // namespace

KeyEvent bios(std::uint16_t bios_word) {
  return word(bios_word);
}

KeyEvent ctrl(char letter) {
  const auto c = static_cast<std::uint8_t>(letter);
  if (c < 0x40 || c > 0x7E) return character(c);
  // Ctrl-2 (Ctrl-@) is the one control key whose character is 00h.
  if (c == '@') return word(0x0300);
  return word(static_cast<std::uint16_t>(scan_of(c) << 8 | (c & 0x1F)));
}

KeyEvent character(std::uint8_t c) {
  switch (c) {
    case 0x08:
      return backspace;
    case 0x09:
      return tab;
    case 0x0A:
      return word(0x1C0A);  // Ctrl-Enter
    case 0x0D:
      return enter;
    case 0x1B:
      return escape;
    case 0x7F:
      return word(0x0E7F);  // Ctrl-Backspace
    default:
      break;
  }
  if (c < 0x20) return ctrl(static_cast<char>(c | 0x40));
  if (c < 0x7F) return word(static_cast<std::uint16_t>(scan_of(c) << 8 | c));
  return alt_numpad(c);  // no key of its own on a US keyboard
}

std::vector<KeyEvent> text(const std::string& s) {
  std::vector<KeyEvent> events;
  events.reserve(s.size());
  for (char c : s)
    events.push_back(character(static_cast<std::uint8_t>(c)));
  return events;
}

KeyEvent function_key(int n) {
  if (n >= 1 && n <= 10) return word(static_cast<std::uint16_t>((0x3A + n) << 8));
  if (n == 11 || n == 12) return word(static_cast<std::uint16_t>((0x85 + n - 11) << 8));
  return word(0);
}

KeyEvent alt_numpad(std::uint8_t c) {
  return word(c);
}

const KeyEvent enter = word(0x1C0D);
const KeyEvent escape = word(0x011B);
const KeyEvent backspace = word(0x0E08);
const KeyEvent tab = word(0x0F09);
const KeyEvent left = word(0x4B00);
const KeyEvent right = word(0x4D00);
const KeyEvent up = word(0x4800);
const KeyEvent down = word(0x5000);
const KeyEvent home = word(0x4700);
const KeyEvent end = word(0x4F00);
const KeyEvent page_up = word(0x4900);
const KeyEvent page_down = word(0x5100);
const KeyEvent del = word(0x5300);
// The separate cursor block of an enhanced keyboard: character E0h, the key's scan code.
const KeyEvent grey_left = word(0x4BE0);
const KeyEvent grey_right = word(0x4DE0);
const KeyEvent grey_home = word(0x47E0);
const KeyEvent grey_end = word(0x4FE0);
const KeyEvent grey_del = word(0x53E0);
const KeyEvent ctrl_left = word(0x7300);
const KeyEvent ctrl_right = word(0x7400);
const KeyEvent insert = {KeyEvent::Kind::insert, 0x5200};
const KeyEvent ctrl_break = {KeyEvent::Kind::ctrl_break, 0x0000};

}  // namespace emulator::keys
