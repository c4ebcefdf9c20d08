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

constexpr char end_marker = '\x1A';  // Ctrl-Z: DOS reads a text file up to it

std::string_view text_of(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A file's lines as DOS reads them: up to a Ctrl-Z. They are compared without their line ends,
// which the report tells once for the whole file (file_ends).
std::vector<TextLine> lines_of(const std::vector<std::uint8_t>& bytes) {
  std::string_view text = text_of(bytes);
  if (const std::size_t marker = text.find(end_marker); marker != std::string_view::npos)
    text = text.substr(0, marker);
  return split_lines(text);
}

std::vector<std::string_view> compared(const std::vector<TextLine>& lines) {
  std::vector<std::string_view> keys;
  keys.reserve(lines.size());
  for (const TextLine& line : lines)
    keys.push_back(line.text);
  return keys;
}

std::string end_name(std::string_view end) {
  return end == "\r\n" ? "CR LF" : end == "\n" ? "LF" : "CR";
}

// The line ends a file uses, as a person would name them: "CR LF", "LF", "CR", "mixed", and
// whether the last line has none.
std::string line_ends(const std::vector<TextLine>& lines) {
  std::string kind;
  for (const TextLine& line : lines) {
    if (line.end.empty()) continue;
    const std::string name = end_name(line.end);
    if (kind.empty()) {
      kind = name;
    } else if (kind != name) {
      kind = "mixed";
      break;
    }
  }
  if (kind.empty()) return lines.empty() ? "" : "none";
  if (lines.back().end.empty()) kind += ", none after the last line";
  return kind;
}

// How a file ends after its last line: at its last byte, or at a Ctrl-Z (with what follows it).
std::string file_end(const std::vector<std::uint8_t>& bytes) {
  const std::string_view text = text_of(bytes);
  const std::size_t marker = text.find(end_marker);
  if (marker == std::string_view::npos) return "none";
  const std::size_t after = text.size() - marker - 1;
  if (after == 0) return "Ctrl-Z";
  return "Ctrl-Z and " + std::to_string(after) + (after == 1 ? " byte" : " bytes") + " after it";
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
    const std::vector<std::uint8_t>& before = change.before ? change.before->bytes : nothing;
    const std::vector<std::uint8_t>& after = change.after ? change.after->bytes : nothing;
    const std::string hunks = unified_diff(before, after);
    // A file made or removed is shown whole; a changed one by its hunks, if any line's text
    // changed, and by what a person cannot see in them.
    if (bytes_changed && (!change.before || !change.after || !hunks.empty())) {
      out += "--- " + (change.before ? path : std::string("/dev/null")) + "\n";
      out += "+++ " + (change.after ? path : std::string("/dev/null")) + "\n";
      out += hunks;
    }
    if (change.before && change.after && bytes_changed) {
      const std::string ends_before = line_ends(lines_of(before));
      const std::string ends_after = line_ends(lines_of(after));
      if (ends_before != ends_after && !ends_before.empty() && !ends_after.empty())
        out += "line ends " + path + ": " + ends_before + " -> " + ends_after + "\n";
      const std::string end_before = file_end(before), end_after = file_end(after);
      if (end_before != end_after)
        out += "end of file " + path + ": " + end_before + " -> " + end_after + "\n";
    }
    if (change.before && change.after && change.before->attributes != change.after->attributes) {
      out += "attributes " + path + ": " + attribute_letters(change.before->attributes) + " -> " +
             attribute_letters(change.after->attributes) + "\n";
    }
  }
  return out;
}

}  // namespace reports
