// The dry run's report: the files' lines compared by the shortest edit (Myers' algorithm), shown
// as diff -u hunks, and the attribute lines.
#include "terminal/change_report.h"

#include <algorithm>
#include <string_view>

#include "terminal/cp437.h"

namespace terminal {

namespace {

// One line of a hunk: its mark, its text, its end. Appended piece by piece, as GCC 12 at -O3
// warns (-Wrestrict) about "+" + text where none is due.
void add_line(std::string& out, char mark, const std::string& text) {
  out += mark;
  out += text;
  out += '\n';
}

constexpr int context = 3;
// Beyond this many differing lines the changed stretch is shown as removed and added whole:
// the search's memory grows with the square of that number.
constexpr int max_edit_distance = 2000;

// A file's lines, each with its line end, so that a changed line end is a changed line.
std::vector<std::string_view> lines_of(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string_view> lines;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string shown(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::string out;
  for (char c : line) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte >= 0x20 && byte < 0x7F) || byte == '\t') {
      out += c;
    } else {
      append_utf8(out, cp437_glyph(byte));
    }
  }
  return out;
}

enum class Op { same, removed, added };

// The shortest edit from `a` to `b` between the common first and last lines, or, when it is
// longer than max_edit_distance, everything removed and added.
std::vector<Op> middle_edit(const std::vector<std::string_view>& a, std::size_t a_from,
                            std::size_t a_to, const std::vector<std::string_view>& b,
                            std::size_t b_from, std::size_t b_to) {
  const int n = static_cast<int>(a_to - a_from);
  const int m = static_cast<int>(b_to - b_from);
  auto equal = [&](int x, int y) { return a[a_from + x] == b[b_from + y]; };
  // trace[d][k + d]: the furthest x on diagonal k after d edits.
  std::vector<std::vector<int>> trace;
  int found = -1;
  for (int d = 0; d <= std::min(n + m, max_edit_distance) && found < 0; ++d) {
    std::vector<int> v(2 * d + 1);
    for (int k = -d; k <= d; k += 2) {
      auto previous = [&](int kk) { return trace[d - 1][kk + d - 1]; };
      int x;
      if (d == 0) {
        x = 0;
      } else if (k == -d || (k != d && previous(k - 1) < previous(k + 1))) {
        x = previous(k + 1);
      } else {
        x = previous(k - 1) + 1;
      }
      int y = x - k;
      while (x < n && y < m && equal(x, y)) {
        ++x;
        ++y;
      }
      v[k + d] = x;
      if (x >= n && y >= m) found = d;
    }
    trace.push_back(std::move(v));
  }
  std::vector<Op> ops;
  if (found < 0) {
    ops.assign(n, Op::removed);
    ops.insert(ops.end(), m, Op::added);
    return ops;
  }
  int x = n, y = m;
  for (int d = found; d > 0; --d) {
    auto at = [&](int kk) { return trace[d - 1][kk + d - 1]; };
    const int k = x - y;
    const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
    const int previous_k = down ? k + 1 : k - 1;
    const int previous_x = at(previous_k);
    const int previous_y = previous_x - previous_k;
    while (x > previous_x && y > previous_y) {
      ops.push_back(Op::same);
      --x;
      --y;
    }
    ops.push_back(down ? Op::added : Op::removed);
    x = previous_x;
    y = previous_y;
  }
  while (x > 0) {
    ops.push_back(Op::same);
    --x;
  }
  std::reverse(ops.begin(), ops.end());
  return ops;
}

std::vector<Op> edit(const std::vector<std::string_view>& a,
                     const std::vector<std::string_view>& b) {
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head])
    ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  std::vector<Op> ops(head, Op::same);
  const std::vector<Op> middle = middle_edit(a, head, a.size() - tail, b, head, b.size() - tail);
  ops.insert(ops.end(), middle.begin(), middle.end());
  ops.insert(ops.end(), tail, Op::same);
  return ops;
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
  const std::vector<std::string_view> a = lines_of(before);
  const std::vector<std::string_view> b = lines_of(after);
  const std::vector<Op> ops = edit(a, b);
  // Where each op stands in the two files.
  std::vector<std::size_t> a_at(ops.size() + 1), b_at(ops.size() + 1);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    a_at[i + 1] = a_at[i] + (ops[i] != Op::added);
    b_at[i + 1] = b_at[i] + (ops[i] != Op::removed);
  }
  std::string out;
  std::size_t i = 0;
  while (i < ops.size()) {
    if (ops[i] == Op::same) {
      ++i;
      continue;
    }
    // A hunk: from `context` lines before the first change to `context` after the last one,
    // taking in every change that follows within twice the context.
    const std::size_t first = i >= context ? i - context : 0;
    std::size_t last_change = i;
    for (std::size_t j = i; j < ops.size() && j <= last_change + 2 * context + 1; ++j) {
      if (ops[j] != Op::same) last_change = j;
    }
    const std::size_t end = std::min(ops.size(), last_change + 1 + context);
    out += "@@ -" + range(a_at[first], a_at[end] - a_at[first]) + " +" +
           range(b_at[first], b_at[end] - b_at[first]) + " @@\n";
    for (std::size_t j = first; j < end; ++j) {
      switch (ops[j]) {
        case Op::same:
          add_line(out, ' ', shown(a[a_at[j]]));
          break;
        case Op::removed:
          add_line(out, '-', shown(a[a_at[j]]));
          break;
        case Op::added:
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

}  // namespace terminal
