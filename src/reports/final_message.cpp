// The last message on the program's screen.
#include "reports/final_message.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "code_page/cp437.h"

namespace reports {

namespace {

constexpr std::uint8_t separator = 0xC4;  // the single line the program draws across the screen

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

}  // namespace

std::string final_message(const emulator::Screen& screen) {
  if (!screen.text_mode || screen.cells.empty()) return {};
  int row = screen.rows - 1;
  std::vector<std::string> rows;
  for (; row >= 0; --row) {
    const std::string text = screen.row_text(row);
    const std::string_view shown = trimmed(text);
    if (shown.empty()) {
      if (rows.empty()) continue;
      break;
    }
    if (static_cast<std::uint8_t>(shown.front()) == separator) break;
    rows.emplace_back(shown);
  }
  std::string message;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (!message.empty()) message += ' ';
    message += code_page::utf8_text(*it, code_page::Tabs::as_glyph);
  }
  return message;
}

std::string reason_line(int drive, const std::string& message) {
  return "drive " + std::string(1, static_cast<char>('A' + drive)) + ": " + message;
}

}  // namespace reports
