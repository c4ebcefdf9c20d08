// The dry run's report: the files' lines compared by the shortest edit, shown as diff -u hunks,
// and the attribute lines.
#include "reports/change_report.h"

#include <algorithm>
#include <string_view>

#include "code_page/cp437.h"
#include "reports/line_diff.h"
#include "reports/text_lines.h"

namespace reports {

namespace {

// One line of a hunk: its mark, its text, its end. Appended piece by piece, as GCC 12 at -O3
// warns (-Wrestrict) about "+" + text where none is due.
void add_line(std::string& out, char mark, const std::string& text) {
  out += mark;
  out += text;
  out += '\n';
}

constexpr int context = 3;

// A file's lines; they are compared with their line ends, so that a changed line end is a
// changed line.
std::vector<TextLine> lines_of(const std::vector<std::uint8_t>& bytes) {
  return split_lines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::string_view> compared(const std::vector<TextLine>& lines) {
  std::vector<std::string_view> keys;
  keys.reserve(lines.size());
  for (const TextLine& line : lines)
    keys.push_back(line.whole());
  return keys;
}

std::string shown(const TextLine& line) {
  return code_page::utf8_text(line.text, code_page::Tabs::kept);
}

std::string range(std::size_t start, std::size_t count) {
  // diff -u: a range of one line is its number alone; an empty one names the line before it.
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

std::string dos_path(char letter, const std::string& path) {
  return std::string(1, letter) + ":\\" + path;
}

}  // namespace

std::string unified_diff(const std::vector<std::uint8_t>& before,
                         const std::vector<std::uint8_t>& after) {
  const std::vector<TextLine> a = lines_of(before);
  const std::vector<TextLine> b = lines_of(after);
  const std::vector<LineOp> ops = line_edit(compared(a), compared(b));
  // Where each op stands in the two files.
  std::vector<std::size_t> a_at(ops.size() + 1), b_at(ops.size() + 1);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    a_at[i + 1] = a_at[i] + (ops[i] != LineOp::added);
    b_at[i + 1] = b_at[i] + (ops[i] != LineOp::removed);
  }
  std::string out;
  std::size_t i = 0;
  while (i < ops.size()) {
    if (ops[i] == LineOp::same) {
      ++i;
      continue;
    }
    // A hunk: from `context` lines before the first change to `context` after the last one,
    // taking in every change that follows within twice the context.
    const std::size_t first = i >= context ? i - context : 0;
    std::size_t last_change = i;
    for (std::size_t j = i; j < ops.size() && j <= last_change + 2 * context + 1; ++j) {
      if (ops[j] != LineOp::same) last_change = j;
    }
    const std::size_t end = std::min(ops.size(), last_change + 1 + context);
    out += "@@ -" + range(a_at[first], a_at[end] - a_at[first]) + " +" +
           range(b_at[first], b_at[end] - b_at[first]) + " @@\n";
    for (std::size_t j = first; j < end; ++j) {
      switch (ops[j]) {
        case LineOp::same:
          add_line(out, ' ', shown(a[a_at[j]]));
          break;
        case LineOp::removed:
          add_line(out, '-', shown(a[a_at[j]]));
          break;
        case LineOp::added:
          add_line(out, '+', shown(b[b_at[j]]));
          break;
      }
    }
    i = end;
  }
  return out;
}

std::string attribute_letters(std::uint16_t attributes) {
  std::string letters;
  if (attributes & 0x01) letters += 'R';
  if (attributes & 0x02) letters += 'H';
  if (attributes & 0x04) letters += 'S';
  if (attributes & 0x20) letters += 'A';
  return letters.empty() ? "none" : letters;
}

std::string change_report(char letter, const std::vector<emulator::FileChange>& changes) {
  std::string out;
  const std::vector<std::uint8_t> nothing;
  for (const emulator::FileChange& change : changes) {
    const std::string path = dos_path(letter, change.path);
    const bool bytes_changed =
        !change.before || !change.after || change.before->bytes != change.after->bytes;
    if (bytes_changed) {
      out += "--- " + (change.before ? path : std::string("/dev/null")) + "\n";
      out += "+++ " + (change.after ? path : std::string("/dev/null")) + "\n";
      out += unified_diff(change.before ? change.before->bytes : nothing,
                          change.after ? change.after->bytes : nothing);
    }
    if (change.before && change.after && change.before->attributes != change.after->attributes) {
      out += "attributes " + path + ": " + attribute_letters(change.before->attributes) + " -> " +
             attribute_letters(change.after->attributes) + "\n";
    }
  }
  return out;
}

}  // namespace reports
