// Telling the user's drives apart and choosing where QUORVEL starts.
#include "command_line/drive_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "host_io/read_only_host.h"

namespace command_line {

namespace fs = std::filesystem;

namespace {

// Where a drive's volume is: the path, and the partition chosen with a suffix ":N". A path whose
// own name ends in such a suffix is taken as it stands.
struct Source {
  std::string path;
  int partition = 0;
};

std::optional<Source> partition_source(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() ||
      text.size() - colon > 4) {
    return std::nullopt;
  }
  int number = 0;
  for (std::size_t i = colon + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    number = number * 10 + (text[i] - '0');
  }
  return Source{text.substr(0, colon), number};
}

// What a path that is neither a directory, a regular file nor a block device is.
std::string special_file(const struct stat& st) {
  if (S_ISFIFO(st.st_mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "no directory, file or device";
}

// Whether the permission bits let us write `path`. The kernel lets root write whatever it likes;
// as it does for execution, root here needs one write bit at least, so that a file its owner made
// read-only stays so.
bool write_permitted(const std::string& path, const struct stat& st) {
  if (::geteuid() == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return ::access(path.c_str(), W_OK) == 0 || errno != EACCES;
}

// Why the drive at `path` cannot be written, as the words after its name; null when it can. A
// read-only file system or device refuses root as well, and is named before the permission bits.
const char* not_writable(const std::string& path, const struct stat& st) {
  switch (host_io::read_only_host(path)) {
    case host_io::ReadOnlyHost::file_system:
      return " is on a read-only file system";
    case host_io::ReadOnlyHost::device:
      return " is a read-only device";
    case host_io::ReadOnlyHost::no:
      break;
  }
  return write_permitted(path, st) ? nullptr : " has no write permission";
}

}  // namespace

DriveSetup classify_drives(const std::array<DriveChoice, emulator::drive_count>& choices) {
  DriveSetup setup;
  bool any_given = false;  // a drive with a volume to start on
  for (int drive = 0; drive < emulator::drive_count; ++drive) {
    const DriveChoice& choice = choices[drive];
    emulator::DriveConfig& config = setup.drives[drive];
    config.write_protected = choice.write_protected;
    const std::string name = "drive " + std::string(1, static_cast<char>('A' + drive)) + ": ";
    auto refuse = [&](const std::string& problem) {
      setup.error = name + problem;
      return setup;
    };
    switch (choice.kind) {
      case DriveChoice::Kind::unset:
        config.kind = emulator::DriveKind::absent;
        continue;
      case DriveChoice::Kind::none:
        config.kind = emulator::DriveKind::no_medium;
        continue;
      case DriveChoice::Kind::path:
        any_given = true;
        break;
    }
    // The one place that tells a directory, an image and a device apart.
    const std::string& given = choice.path;
    Source source{given, 0};
    struct stat st {};
    if (::stat(given.c_str(), &st) != 0) {
      const int error = errno;
      const std::optional<Source> partition = partition_source(given);
      if (!partition || ::stat(partition->path.c_str(), &st) != 0) {
        return refuse("the file or directory " + given + " does not exist (" +
                      std::strerror(error) + ")");
      }
      source = *partition;
      if (source.partition < 1 || source.partition > 4) {
        return refuse(given + ": there is no partition " + std::to_string(source.partition) +
                      "; an MBR has partitions 1 to 4, and logical partitions are not read");
      }
      if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        return refuse(given + ": only a disk image or a block device has partitions");
      }
    }
    std::error_code error;
    const std::string path = fs::canonical(source.path, error).string();
    if (error) return refuse(given + " cannot be used (" + error.message() + ")");
    if (S_ISDIR(st.st_mode)) {
      if (::access(path.c_str(), R_OK | X_OK) != 0) {
        return refuse(given + " is a directory that may not be read (" + std::strerror(errno) +
                      ")");
      }
      config.kind = emulator::DriveKind::directory;
    } else if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
      const char* what = S_ISREG(st.st_mode) ? "a file" : "a device";
      if (::access(path.c_str(), R_OK) != 0) {
        return refuse(given + " is " + what + " that may not be read (" + std::strerror(errno) +
                      ")");
      }
      config.kind = S_ISREG(st.st_mode) ? emulator::DriveKind::image : emulator::DriveKind::device;
      config.partition = source.partition;
    } else {
      return refuse(given + " is " + special_file(st) +
                    ", not a directory, a disk image or a block device");
    }
    config.host_path = path;
    config.name = given;
    if (!config.write_protected) {
      if (const char* why = not_writable(path, st)) {
        config.write_protected = true;
        setup.notices.push_back(name + given + why + ", so the drive is write-protected");
      }
    }
  }
  if (!any_given) {
    setup.error = no_drive_given;
  }
  return setup;
}

bool holds_volume(emulator::DriveKind kind) {
  return kind == emulator::DriveKind::directory || kind == emulator::DriveKind::image ||
         kind == emulator::DriveKind::device;
}

CurrentPlace current_place(const std::array<std::string, emulator::drive_count>& drive_directories,
                           const std::string& host_directory) {
  CurrentPlace place;
  std::size_t deepest = 0;
  bool found = false;
  std::string below;
  for (int drive = 0; drive < emulator::drive_count; ++drive) {
    const std::string& root = drive_directories[drive];
    if (root.empty()) continue;
    std::string rest;
    if (host_directory == root) {
      rest.clear();
    } else {
      const std::string prefix = root.back() == '/' ? root : root + "/";
      if (!host_directory.starts_with(prefix)) continue;
      rest = host_directory.substr(prefix.size());
    }
    if (found && root.size() <= deepest) continue;
    found = true;
    deepest = root.size();
    place.drive = static_cast<std::uint8_t>(drive);
    below = rest;
  }
  if (!found) return place;
  while (!below.empty() && below.back() == '/')
    below.pop_back();
  place.directory = below;
  return place;
}

namespace {

bool holds(const std::string& root, const std::string& here) {
  if (root.empty()) return false;
  return here == root || here.starts_with(root.back() == '/' ? root : root + "/");
}

std::string mounted_list(const emulator::Config& config) {
  std::string list;
  for (int drive = 0; drive < emulator::drive_count; ++drive) {
    const emulator::DriveConfig& d = config.drives[drive];
    if (!holds_volume(d.kind)) continue;
    list += "  ";
    list += static_cast<char>('A' + drive);
    list += ": " + d.shown_name();
    if (d.kind == emulator::DriveKind::image) list += " (disk image)";
    if (d.kind == emulator::DriveKind::device) list += " (block device)";
    list += "\n";
  }
  return list;
}

}  // namespace

std::string choose_start(emulator::Config& config, const std::optional<StartPlace>& start,
                         const std::string& host_directory) {
  if (start) {
    const std::string drive_name = std::string(1, static_cast<char>('A' + start->drive)) + ":";
    const emulator::DriveKind kind = config.drives[start->drive].kind;
    if (kind == emulator::DriveKind::no_medium) {
      return "--start " + start->given + ": drive " + drive_name + " has no medium";
    }
    if (!holds_volume(kind)) {
      return "--start " + start->given + ": the PC has no drive " + drive_name +
             " (give it with --drive)";
    }
    config.current_drive = static_cast<std::uint8_t>(start->drive);
    config.drives[start->drive].current_directory = start->directory;
    return "";
  }
  std::array<std::string, emulator::drive_count> roots;
  bool on_a_drive = false;
  for (int drive = 0; drive < emulator::drive_count; ++drive) {
    if (config.drives[drive].kind == emulator::DriveKind::directory) {
      roots[drive] = config.drives[drive].host_path;
      on_a_drive = on_a_drive || holds(roots[drive], host_directory);
    }
  }
  if (!on_a_drive) {
    // The example names a drive the PC has: a PC with floppies alone starts on A: or B:.
    char example = 'C';
    for (int drive = emulator::drive_count - 1; drive >= 0; --drive) {
      if (holds_volume(config.drives[drive].kind)) {
        example = static_cast<char>('A' + drive);
        break;
      }
    }
    return "the current directory " + host_directory + " is on none of the drives, which are:\n" +
           mounted_list(config) +
           "Start quorvel from the TARPIN directory of one of them, or say where with\n"
           "--start L:\\PATH (for a disk image, for example --start " +
           example + ":\\TARPIN).";
  }
  const CurrentPlace place = current_place(roots, host_directory);
  config.current_drive = place.drive;
  // The emulated DOS names it, so that a host name that is no DOS name gets the drive's alias.
  config.host_current_directory = place.directory;
  return "";
}

}  // namespace command_line
