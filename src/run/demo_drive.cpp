// The sample drive of --demo: made before the run, and removed or reported on after it.
#include "run/demo_drive.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "reports/demo_report.h"

namespace run {

namespace fs = std::filesystem;

namespace {

bool write_file(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  // A failed open or write leaves the stream in a failed state, and the flush brings out errors
  // still held back by buffering, such as a full disk.
  return static_cast<bool>(out.flush());
}

// `text` as one word for a POSIX shell.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
      // added and the quoting opened again: it's becomes 'it'\''s'.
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
  // mkdtemp puts the name it chose over the X's in place, so after success `pattern` is the new
  // directory's path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a directory for the sample drive in " +
            fs::path(pattern).parent_path().string();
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

DriveSnapshot snapshot_drive(const std::string& drive_directory) {
  // Times are not recorded: a file rewritten with the same bytes and permissions counts as
  // unchanged. The map sorts by path, so the order in which the directory is read does not matter.
  DriveSnapshot snapshot;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(drive_directory, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // The status is that of the entry itself, so a symbolic link is recorded as a link and not as
    // what it points to.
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
  // A name without a slash was looked up on PATH and works from any directory; "./quorvel" started
  // in /opt must become '/opt/quorvel', because the command shown by finish_demo first changes
  // directory.
  if (invoked_as.find('/') == std::string::npos) return "quorvel";
  std::error_code error;
  const fs::path absolute = fs::absolute(invoked_as, error);
  return shell_quoted(error ? invoked_as : absolute.lexically_normal().string());
}

std::string finish_demo(const std::string& drive_directory, const DriveSnapshot& as_made,
                        const std::string& program) {
  // A fresh snapshot is compared with the one taken right after the drive was made, so that one
  // must come before the run. When the removal fails, control falls through to the report, and the
  // user still learns where the directory is and how to remove it.
  if (snapshot_drive(drive_directory) == as_made) {
    std::error_code error;
    fs::remove_all(drive_directory, error);
    if (!error) return "Nothing on the sample drive changed; it has been removed.\n";
  }
  // The paths are quoted here, but `program` goes in as it is, since program_command has already
  // quoted it; quoting it again would break the command. The shell joins C= and the quoted path
  // that follows into one argument.
  const std::string quoted = shell_quoted(drive_directory);
  return reports::demo_report(drive_directory) + "Run QUORVEL on it again with: cd " +
         shell_quoted(drive_directory + "/TARPIN") + " && " + program + " --drive C=" + quoted +
         "\nRemove it with: rm -r " + quoted + "\n";
}

}  // namespace run
