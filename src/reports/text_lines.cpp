// Splitting text into lines at every kind of line end.
#include "reports/text_lines.h"

namespace reports {

// The views in each TextLine point into `bytes`, so its storage must outlive the result.
std::vector<TextLine> split_lines(std::string_view bytes) {
  std::vector<TextLine> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back({bytes.substr(start), {}});
      break;
    }
    // CR LF is one end of two bytes; any other CR ends a line alone: "a\r\r\nb" gives "a", an
    // empty line and "b".
    const std::size_t end_length =
        bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
    lines.push_back({bytes.substr(start, end - start), bytes.substr(end, end_length)});
    start = end + end_length;
  }
  return lines;
}

}  // namespace reports
