// Code page 437, the character set of the PC's text screen, and its meeting with Unicode.
#ifndef QUORVEL_CODE_PAGE_CP437_H
#define QUORVEL_CODE_PAGE_CP437_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace code_page {

// The glyph a PC shows for `byte` as a Unicode code point. Every byte has a visible glyph (the
// control codes 01h to 1Fh and 7Fh included) so that nothing from the emulated screen can reach the
// terminal as a control sequence; 00h shows as a blank.
char32_t cp437_glyph(std::uint8_t byte);

// The code page 437 byte for a character typed on the terminal, if the code page holds it.
// A few look-alike code points (Greek beta for sharp s, micro sign for mu, ...) map as well.
std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point);

// The longest UTF-8 form of a code point.
constexpr std::size_t max_utf8_length = 4;

// Writes `code_point` in UTF-8 to `out` (room for max_utf8_length bytes) and returns the number
// of bytes written. Allocates nothing, so a crash handler may call it.
std::size_t put_utf8(char32_t code_point, char* out);
// Appends `code_point` in UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// The UTF-8 character at the start of some bytes.
struct Utf8Character {
  enum class Status {
    ok,          // `code_point`, taking `length` bytes
    incomplete,  // the bytes end before the character does
    invalid,     // the first byte does not start a character, or a continuation byte is missing
  };
  Status status = Status::invalid;
  char32_t code_point = 0;
  std::size_t length = 0;
};
Utf8Character decode_utf8(std::string_view bytes);

// What a tab in code page 437 text becomes in UTF-8: a file's tab stays one, a screen cell's is
// the glyph the PC shows for 09h.
enum class Tabs { kept, as_glyph };

// Code page 437 text in UTF-8: every byte as its glyph (control characters included, so that
// nothing in the text can act on a terminal), printable ASCII as itself.
std::string utf8_text(std::string_view cp437, Tabs tabs);

}  // namespace code_page

#endif
