// Parsing of the key scripts of `quorvel --keys`.
#include "terminal/key_script.h"

#include <cstdint>
#include <optional>

#include "terminal/cp437.h"

namespace terminal {

namespace keys = emulator::keys;
using emulator::KeyEvent;

namespace {

// Turns a script into a list of key events in one pass from left to right. parse_key_script looks
// up names in braces with named_key and decodes everything else with decode_utf8, giving a plain
// key for ASCII and an Alt-numpad key for other characters of code page 437. The first error ends
// the parse with a message and no keys, so callers must check `error` before using the list.
struct NamedKey {
  std::string_view name;
  KeyEvent key;
};

std::optional<KeyEvent> named_key(std::string_view name) {
  const NamedKey table[] = {
      {"Enter", keys::enter},
      {"Esc", keys::escape},
      {"Tab", keys::tab},
      {"Backspace", keys::backspace},
      {"Ins", keys::insert},
      {"Del", keys::del},
      {"Home", keys::home},
      {"End", keys::end},
      {"Left", keys::left},
      {"Right", keys::right},
      {"Up", keys::up},
      {"Down", keys::down},
      {"PgUp", keys::page_up},
      {"PgDn", keys::page_down},
      {"Ctrl-Left", keys::ctrl_left},
      {"Ctrl-Right", keys::ctrl_right},
      {"Break", keys::ctrl_break},
  };
  for (const NamedKey& entry : table) {
    if (entry.name == name) return entry.key;
  }
  // One or two digits may follow the F, so n stays below 100. F1 to F12 pass; F0, F01 and F13 do
  // not.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (name[1] != '0' && n >= 1 && n <= 12) return keys::function_key(n);
  }
  return std::nullopt;
}

// Decodes the UTF-8 character at the start of `text`; its length goes into `length`, 0 when the
// bytes are not UTF-8.
char32_t decode_utf8(std::string_view text, std::size_t& length) {
  // `text` must not be empty, as its first byte is read unchecked.
  const auto lead = static_cast<std::uint8_t>(text[0]);
  char32_t c;
  std::size_t size;
  if (lead < 0x80) {
    size = 1, c = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, c = lead & 0x07;
  } else {
    length = 0;
    return 0;
  }
  if (text.size() < size) {
    length = 0;
    return 0;
  }
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) {
      length = 0;
      return 0;
    }
    // Each following byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9, which is é.
    c = (c << 6) | (next & 0x3F);
  }
  length = size;
  return c;
}

}  // namespace

KeyScript parse_key_script(std::string_view script) {
  KeyScript result;
  auto fail = [&](std::size_t at, const std::string& what) {
    // Keys parsed before the error are dropped, so half a script is never played.
    result.keys.clear();
    result.error = "at character " + std::to_string(at + 1) + ": " + what;
    return result;
  };
  std::size_t i = 0;
  while (i < script.size()) {
    if (script[i] == '{') {
      // Must come before the search for a closing brace, which would otherwise take the second {
      // as part of a key name.
      if (i + 1 < script.size() && script[i + 1] == '{') {
        result.keys.push_back(keys::character('{'));
        i += 2;
        continue;
      }
      const std::size_t close = script.find('}', i);
      if (close == std::string_view::npos) {
        return fail(i, "a { without its }; write {{ for the character {");
      }
      const std::string_view name = script.substr(i + 1, close - i - 1);
      const std::optional<KeyEvent> key = named_key(name);
      if (!key) return fail(i, "unknown key {" + std::string(name) + "}");
      result.keys.push_back(*key);
      i = close + 1;
      continue;
    }
    std::size_t length = 0;
    const char32_t c = decode_utf8(script.substr(i), length);
    if (length == 0) return fail(i, "bytes that are not UTF-8");
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      return fail(i, "a control character; write keys such as {Enter} or {Tab} by name");
    }
    if (c < 0x7F) {
      result.keys.push_back(keys::character(static_cast<std::uint8_t>(c)));
    } else if (const std::optional<std::uint8_t> byte = cp437_from_unicode(c)) {
      // For example é, U+00E9, is byte 0x82 in code page 437 and is entered as that code.
      result.keys.push_back(keys::alt_numpad(*byte));
    } else {
      return fail(i, "a character that code page 437 does not have");
    }
    // Advances by the bytes decoded, so the next pass starts on a lead byte.
    i += length;
  }
  return result;
}

}  // namespace terminal
