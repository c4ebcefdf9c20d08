// Mounting the user's drives and choosing where QUORVEL starts.
#include "terminal/drives.h"

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace terminal {

namespace fs = std::filesystem;

namespace {

// Where a drive's image is: the file, and the partition chosen with a suffix ":1" to ":4". A file
// whose own name ends in such a suffix is taken as it stands.
struct ImageSource {
  std::string file;
  // 0 when no partition was chosen, otherwise the digit of the suffix.
  int partition = 0;
};

ImageSource image_source(const std::string& text) {
  std::size_t n = text.size();
  bool suffix = n > 2 && text[n - 2] == ':' && text[n - 1] >= '1' && text[n - 1] <= '4';
  // An existing file of the full name wins over the suffix. Otherwise disk.img:2 gives disk.img
  // and partition 2, while disk.img:5 stays whole because 5 is out of range.
  if (!suffix || ::access(text.c_str(), F_OK) == 0) return {text, 0};
  return {text.substr(0, n - 2), text[n - 1] - '0'};
}

}  // namespace

// Stops at the first drive that cannot be mounted and returns with `error` set; the drives after
// it keep their default configuration, so the result is usable only when `error` is empty.
DriveSetup mount_drives(const std::array<DriveChoice, emulator::drive_count>& choices) {
  DriveSetup setup;
  for (int drive = 0; drive < emulator::drive_count; ++drive) {
    const DriveChoice& choice = choices[drive];
    emulator::DriveConfig& config = setup.drives[drive];
    config.write_protected = choice.write_protected;
    switch (choice.kind) {
      case DriveChoice::Kind::unset:
        // Drives A and B exist even when not given, as drives without a medium; from C on, a drive
        // not given is absent.
        config.kind = drive < 2 ? emulator::DriveKind::no_medium : emulator::DriveKind::absent;
        break;
      case DriveChoice::Kind::none:
        config.kind = emulator::DriveKind::no_medium;
        break;
      case DriveChoice::Kind::directory: {
        const std::string letter(1, static_cast<char>('A' + drive));
        std::error_code error;
        // The one place that tells an image from a directory.
        const ImageSource image = image_source(choice.directory);
        if (fs::is_regular_file(image.file, error)) {
          config.kind = emulator::DriveKind::image;
          config.host_directory = fs::canonical(image.file, error).string();
          config.partition = image.partition;
          break;
        }
        // canonical fails on a path that does not exist, which gives the first error below. Its
        // absolute, link-free result also matters to choose_start, which compares it as text with
        // the host's current directory.
        const fs::path path = fs::canonical(choice.directory, error);
        if (error) {
          setup.error = "drive " + letter + ": the directory " + choice.directory +
                        " does not exist (" + error.message() + ")";
          return setup;
        }
        if (!fs::is_directory(path, error)) {
          setup.error = "drive " + letter + ": " + choice.directory + " is not a directory";
          return setup;
        }
        config.kind = emulator::DriveKind::directory;
        config.host_directory = path.string();
        break;
      }
    }
  }
  return setup;
}

// Where drives are nested, the deepest root wins. With C on /dos and D on /dos/work,
// /dos/work/TARPIN is TARPIN on D, not work/TARPIN on C.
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
      // The closing slash keeps /dos from matching /dos2; the root directory already ends in one.
      const std::string prefix = root.back() == '/' ? root : root + "/";
      if (!host_directory.starts_with(prefix)) continue;
      rest = host_directory.substr(prefix.size());
    }
    // Roots of equal length are the same directory here, so the lower drive letter keeps it.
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

// Applies the same test as current_place, so choose_start asks for a place only when one will be
// found.
bool holds(const std::string& root, const std::string& here) {
  if (root.empty()) return false;
  return here == root || here.starts_with(root.back() == '/' ? root : root + "/");
}

std::string mounted_list(const emulator::Config& config) {
  std::string list;
  for (int drive = 0; drive < emulator::drive_count; ++drive) {
    const emulator::DriveConfig& d = config.drives[drive];
    if (d.kind != emulator::DriveKind::directory && d.kind != emulator::DriveKind::image) continue;
    list += "  ";
    list += static_cast<char>('A' + drive);
    list +=
        ": " + d.host_directory + (d.kind == emulator::DriveKind::image ? " (disk image)\n" : "\n");
  }
  return list;
}

}  // namespace

// Returns an empty string on success, otherwise the message for the user. A given `start` must
// begin with a letter of an existing drive slot and a colon, because the index and the substr
// below rely on it.
std::string choose_start(emulator::Config& config, const std::string& start,
                         const std::string& host_directory) {
  if (!start.empty()) {
    // Clearing bit 0x20 makes the letter upper case: c (0x63) becomes C (0x43), which is index 2.
    const int drive = (start[0] & ~0x20) - 'A';
    const emulator::DriveKind kind = config.drives[drive].kind;
    if (kind != emulator::DriveKind::directory && kind != emulator::DriveKind::image) {
      return "--start " + start + ": drive " + start.substr(0, 2) + " is not mounted";
    }
    config.current_drive = static_cast<std::uint8_t>(drive);
    config.drives[drive].current_directory = start.substr(2);
    return "";
  }
  std::array<std::string, emulator::drive_count> roots;
  bool on_a_drive = false;
  for (int drive = 0; drive < emulator::drive_count; ++drive) {
    // Only directory drives can contain the host's current directory. The roots of image drives
    // stay empty, which current_place and holds skip, so starting on an image takes --start.
    if (config.drives[drive].kind == emulator::DriveKind::directory) {
      roots[drive] = config.drives[drive].host_directory;
      on_a_drive = on_a_drive || holds(roots[drive], host_directory);
    }
  }
  if (!on_a_drive) {
    return "the current directory " + host_directory + " is on none of the drives, which are:\n" +
           mounted_list(config) +
           "Start quorvel from the TARPIN directory of one of them, or say where with\n"
           "--start L:\\PATH (for a disk image, for example --start C:\\TARPIN).";
  }
  const CurrentPlace place = current_place(roots, host_directory);
  config.current_drive = place.drive;
  // The emulated DOS names it, so that a host name that is no DOS name gets the drive's alias.
  config.host_current_directory = place.directory;
  return "";
}

}  // namespace terminal
