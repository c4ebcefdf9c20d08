// The sample drive of --demo and the report of what the run changed on it.
#include "terminal/demo.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "terminal/cp437.h"

namespace terminal {

namespace fs = std::filesystem;

namespace {

// Builds a temporary directory tree that stands for drive C:, and after the run either deletes it
// or describes how its CONFIG.SYS differs from CONFIG.TRP. The caller makes the tree with
// make_demo_drive, takes a snapshot_drive before the program runs and hands it back to
// finish_demo, which takes a second one and compares the two. On a difference, demo_report loads
// both files with read_lines and line_difference turns them into marked lines. Nothing that
// changes is kept here between calls, so the caller has to carry the directory path and the first
// snapshot.
bool write_file(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  return static_cast<bool>(out.flush());
}

// A line of a DOS file as terminal text: control characters and the upper half of the code page
// become their glyphs, so nothing in a file can act on the terminal.
std::string shown_line(const std::string& line) {
  std::string out;
  for (char c : line) {
    // Where char is signed, bytes from 0x80 up are negative; the cast gives the glyph table its 0
    // to 255.
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
      out += c;
    } else {
      append_utf8(out, cp437_glyph(byte));
    }
  }
  return out;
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
  // Reached when no entry matches or the directory cannot be opened. The path need not exist;
  // read_lines then reports that through `found`.
  return directory / upper_name;
}

// `text` as one word for a POSIX shell.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new quote opened: it's becomes 'it'\''s'.
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

const std::vector<std::string>& demo_config_lines() {
  static const std::vector<std::string> lines = {
      "REM Sample CONFIG.SYS of quorvel --demo",
      "FILES=30",
      "BUFFERS=20",
      "DEVICE=C:\\DOS\\HIMEM.SYS",
      "DEVICE=C:\\DOS\\EMM386.EXE NOEMS",
      "DOS=HIGH,UMB",
      "DEVICEHIGH=C:\\DOS\\ANSI.SYS",
      "DEVICE=C:\\TARPIN\\TARPIN.SYS /P:378 /Q",
      "LASTDRIVE=Z",
  };
  return lines;
}

std::string make_demo_drive(std::string& error) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/quorvel-demo-XXXXXX";
  // mkdtemp overwrites the six X's in place, so the pattern must be a writable string; afterwards
  // it holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a directory for the sample drive in " +
            fs::path(pattern).parent_path().string();
    // An empty result is how the caller recognises failure; the reason is in `error`.
    return {};
  }
  const fs::path drive = pattern;
  std::string config;
  for (const std::string& line : demo_config_lines())
    config += line + "\r\n";
  std::error_code fs_error;
  fs::create_directory(drive / "TARPIN", fs_error);
  fs::create_directory(drive / "DOS", fs_error);
  const bool written =
      !fs_error && write_file(drive / "CONFIG.SYS", config) &&
      write_file(drive / "TARPIN" / "TARPIN.SYS", "TARPIN.SYS: sample driver file\r\n") &&
      write_file(drive / "DOS" / "HIMEM.SYS", "") && write_file(drive / "DOS" / "EMM386.EXE", "") &&
      write_file(drive / "DOS" / "ANSI.SYS", "");
  if (!written) {
    error = "cannot write the sample drive in " + drive.string();
    return {};
  }
  return drive.string();
}

// CR LF, a lone CR and a lone LF each end one line. Binary mode keeps the CRs visible to this
// loop.
std::vector<std::string> read_lines(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::vector<std::string> lines;
  if (!found) return lines;
  const std::string contents((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  std::string line;
  bool open_line = false;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const char c = contents[i];
    // 0x1A is the DOS end-of-text mark; what follows it is not part of the text.
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
      open_line = false;
    } else {
      line += c;
      open_line = true;
    }
  }
  // A last line without a line end still counts: "a\r\nb" gives a and b, while "a\r\n" gives only
  // a.
  if (open_line) lines.push_back(line);
  return lines;
}

std::string line_difference(const std::vector<std::string>& before,
                            const std::vector<std::string>& after) {
  const std::size_t n = before.size(), m = after.size();
  // Longest common subsequence, filled from the ends so the walk below goes forwards.
  std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
  // The test comes before the decrement, so the body sees n-1 down to 0 and the unsigned index
  // never wraps inside it. The extra row and column of zeros stand for an exhausted side.
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      common[i][j] = before[i] == after[j] ? common[i + 1][j + 1] + 1
                                           : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  struct Line {
    char mark;
    // Points into `before` or `after`, which outlive the script.
    const std::string* text;
  };
  std::vector<Line> script;
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && before[i] == after[j]) {
      script.push_back({' ', &before[i++]});
      ++j;
    } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
      script.push_back({'+', &after[j++]});
    } else {
      script.push_back({'-', &before[i++]});
    }
  }
  std::string out;
  bool skipped = false;
  for (std::size_t k = 0; k < script.size(); ++k) {
    // One unchanged line is kept on either side of a change. Of five unchanged lines before the
    // first change, four become a single "..." and the fifth is shown.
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
  // CONFIG.TRP serves as the old side of the comparison, so without it there is nothing to
  // compare, whatever CONFIG.SYS holds.
  if (!have_backup) return report + "There is no CONFIG.TRP: CONFIG.SYS was not replaced.\n";
  if (!have_config) return report + "CONFIG.SYS is missing; the old file is CONFIG.TRP.\n";
  report += "The changes from CONFIG.TRP (-) to the new CONFIG.SYS (+):\n";
  return report + line_difference(before, after);
}

// Maps each relative path to its type, permissions and, for a regular file, its contents. Times
// are left out, so rewriting a file with the same bytes counts as no change.
DriveSnapshot snapshot_drive(const std::string& drive_directory) {
  DriveSnapshot snapshot;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(drive_directory, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Looks at a symbolic link itself, so a link is recorded as a link and its target's contents
    // are not read.
    const fs::file_status status = it->symlink_status(error);
    std::string facts = std::to_string(static_cast<int>(status.type())) + " " +
                        std::to_string(static_cast<int>(status.permissions())) + "\n";
    if (status.type() == fs::file_type::regular) {
      std::ifstream in(it->path(), std::ios::binary);
      facts.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    snapshot[fs::relative(it->path(), drive_directory, error).string()] = facts;
  }
  if (error) snapshot["?"] = "unreadable";  // never equal to a snapshot taken cleanly
  return snapshot;
}

std::string program_command(const std::string& invoked_as) {
  if (invoked_as.find('/') == std::string::npos) return "quorvel";
  std::error_code error;
  // The printed command changes directory first, which would break a relative path: ./quorvel
  // started in /opt/q becomes '/opt/q/quorvel'.
  const fs::path absolute = fs::absolute(invoked_as, error);
  return shell_quoted(error ? invoked_as : absolute.lexically_normal().string());
}

std::string finish_demo(const std::string& drive_directory, const DriveSnapshot& as_made,
                        const std::string& program) {
  if (snapshot_drive(drive_directory) == as_made) {
    std::error_code error;
    fs::remove_all(drive_directory, error);
    // If the removal fails, control falls through to the report, which tells the user where the
    // directory is.
    if (!error) return "Nothing on the sample drive changed; it has been removed.\n";
  }
  const std::string quoted = shell_quoted(drive_directory);
  // `program` goes in as it is, since program_command has already quoted it where needed; quoting
  // it again would spoil it.
  return demo_report(drive_directory) + "Run QUORVEL on it again with: cd " +
         shell_quoted(drive_directory + "/TARPIN") + " && " + program + " --drive C=" + quoted +
         "\nRemove it with: rm -r " + quoted + "\n";
}

}  // namespace terminal
