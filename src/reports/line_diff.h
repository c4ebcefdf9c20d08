// The shortest edit between two files' lines, for every report that shows what changed.
#ifndef QUORVEL_REPORTS_LINE_DIFF_H
#define QUORVEL_REPORTS_LINE_DIFF_H

#include <string_view>
#include <vector>

namespace reports {

enum class LineOp { same, removed, added };

// The edit that turns `before` into `after` with the fewest lines removed and added, as one op
// per line of either: a kept line once, a removed line where it stood, an added one where it
// comes.
std::vector<LineOp> line_edit(const std::vector<std::string_view>& before,
                              const std::vector<std::string_view>& after);

}  // namespace reports

#endif
