// The line edit through dtl, Wu's O(NP) difference algorithm.
#include "reports/line_diff.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <cstddef>

namespace reports {

std::vector<LineOp> line_edit(const std::vector<std::string_view>& before,
                              const std::vector<std::string_view>& after) {
  // The lines that both files begin and end with are no part of the search: a CONFIG.SYS of a
  // hundred thousand lines that changed in one place costs a walk, not a search.
  std::size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head])
    ++head;
  std::size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;

  std::vector<LineOp> ops(head, LineOp::same);
  const std::vector<std::string_view> a(before.begin() + static_cast<std::ptrdiff_t>(head),
                                        before.end() - static_cast<std::ptrdiff_t>(tail));
  const std::vector<std::string_view> b(after.begin() + static_cast<std::ptrdiff_t>(head),
                                        after.end() - static_cast<std::ptrdiff_t>(tail));
  if (a.empty() || b.empty()) {
    ops.insert(ops.end(), a.size(), LineOp::removed);
    ops.insert(ops.end(), b.size(), LineOp::added);
  } else {
    dtl::Diff<std::string_view> diff(a, b);
    diff.onHuge();  // keeps the search's memory to the edit's size on long files
    diff.compose();
    for (const auto& [line, info] : diff.getSes().getSequence()) {
      switch (info.type) {
        case dtl::SES_COMMON:
          ops.push_back(LineOp::same);
          break;
        case dtl::SES_DELETE:
          ops.push_back(LineOp::removed);
          break;
        case dtl::SES_ADD:
          ops.push_back(LineOp::added);
          break;
      }
    }
  }
  ops.insert(ops.end(), tail, LineOp::same);
  // Within each changed stretch the removed lines come first, as diff -u shows them; dtl gives
  // them in the order of its search, which turns with the files' lengths.
  for (std::size_t i = 0; i < ops.size();) {
    std::size_t end = i;
    while (end < ops.size() && ops[end] != LineOp::same)
      ++end;
    std::stable_partition(ops.begin() + static_cast<std::ptrdiff_t>(i),
                          ops.begin() + static_cast<std::ptrdiff_t>(end),
                          [](LineOp op) { return op == LineOp::removed; });
    i = end == i ? i + 1 : end;
  }
  return ops;
}

}  // namespace reports
