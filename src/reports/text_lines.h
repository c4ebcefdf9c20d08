// A DOS text file's lines, each with its own line end, for the reports that compare files.
#ifndef QUORVEL_REPORTS_TEXT_LINES_H
#define QUORVEL_REPORTS_TEXT_LINES_H

#include <string_view>
#include <vector>

namespace reports {

struct TextLine {
  std::string_view text;  // without its line end
  std::string_view end;   // "\r\n", "\n", "\r", or empty for a last line without one
  // The line as it stands in the file, its line end included.
  std::string_view whole() const { return {text.data(), text.size() + end.size()}; }
};

// The lines of `bytes`: a line ends at CR LF, LF or CR; the bytes after the last line end are a
// line of their own when there are any. Every byte belongs to one line, so the lines put
// together are `bytes` again.
std::vector<TextLine> split_lines(std::string_view bytes);

}  // namespace reports

#endif
