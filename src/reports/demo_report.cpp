// The report of what a demonstration run changed on its sample drive.
#include "reports/demo_report.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "code_page/cp437.h"
#include "reports/line_diff.h"
#include "reports/text_lines.h"

namespace reports {

namespace fs = std::filesystem;

namespace {

// A line of a DOS file as terminal text: control characters and the upper half of the code page
// become their glyphs, so nothing in a file can act on the terminal.
std::string shown_line(const std::string& line) {
  return code_page::utf8_text(line, code_page::Tabs::kept);
}

// The file of that name in `directory`, whatever the case of its letters on the host.
fs::path find_name(const fs::path& directory, const std::string& upper_name) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (name == upper_name) return entry.path();
  }
  return directory / upper_name;
}

}  // namespace

std::vector<std::string> read_lines(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::vector<std::string> lines;
  if (!found) return lines;
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (const std::size_t end = contents.find('\x1a'); end != std::string::npos) contents.resize(end);
  for (const TextLine& line : split_lines(contents))
    lines.emplace_back(line.text);
  return lines;
}

std::string line_difference(const std::vector<std::string>& before,
                            const std::vector<std::string>& after) {
  const std::vector<LineOp> ops =
      line_edit(std::vector<std::string_view>(before.begin(), before.end()),
                std::vector<std::string_view>(after.begin(), after.end()));
  struct Line {
    char mark;
    const std::string* text;
  };
  std::vector<Line> script;
  std::size_t i = 0, j = 0;
  for (const LineOp op : ops) {
    switch (op) {
      case LineOp::same:
        script.push_back({' ', &before[i++]});
        ++j;
        break;
      case LineOp::removed:
        script.push_back({'-', &before[i++]});
        break;
      case LineOp::added:
        script.push_back({'+', &after[j++]});
        break;
    }
  }
  std::string out;
  bool skipped = false;
  for (std::size_t k = 0; k < script.size(); ++k) {
    const bool changed_near = script[k].mark != ' ' || (k > 0 && script[k - 1].mark != ' ') ||
                              (k + 1 < script.size() && script[k + 1].mark != ' ');
    if (!changed_near) {
      if (!skipped) out += "  ...\n";
      skipped = true;
      continue;
    }
    skipped = false;
    out += script[k].mark;
    out += ' ';
    out += shown_line(*script[k].text);
    out += '\n';
  }
  return out;
}

std::string demo_report(const std::string& drive_directory) {
  std::string report = "The sample drive C: is " + drive_directory + "\n";
  bool have_backup = false, have_config = false;
  const auto before = read_lines(find_name(drive_directory, "CONFIG.TRP").string(), have_backup);
  const auto after = read_lines(find_name(drive_directory, "CONFIG.SYS").string(), have_config);
  if (!have_backup) return report + "There is no CONFIG.TRP: CONFIG.SYS was not replaced.\n";
  if (!have_config) return report + "CONFIG.SYS is missing; the old file is CONFIG.TRP.\n";
  report += "The changes from CONFIG.TRP (-) to the new CONFIG.SYS (+):\n";
  return report + line_difference(before, after);
}

}  // namespace reports
