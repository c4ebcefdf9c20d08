// What a run of `quorvel --demo` changed on its sample drive, for the user once the run ends.
#ifndef QUORVEL_REPORTS_DEMO_REPORT_H
#define QUORVEL_REPORTS_DEMO_REPORT_H

#include <string>
#include <vector>

namespace reports {

// A file's lines as DOS reads a text file: it ends at its first Ctrl-Z. `found` says whether the
// file could be read.
std::vector<std::string> read_lines(const std::string& path, bool& found);

// The lines that differ between `before` and `after`: a line-by-line difference with one line of
// context, "-" for removed lines and "+" for added ones, "  ..." for lines left out.
std::string line_difference(const std::vector<std::string>& before,
                            const std::vector<std::string>& after);

// Where the sample drive is and how its CONFIG.SYS changed (CONFIG.TRP against CONFIG.SYS).
std::string demo_report(const std::string& drive_directory);

}  // namespace reports

#endif
