#include "terminal/drives.h"

#include <filesystem>
#include <system_error>

namespace terminal {

namespace fs = std::filesystem;

DriveSetup mount_drives(const std::array<DriveChoice, 3>& choices) {
  DriveSetup setup;
  for (int drive = 0; drive < 3; ++drive) {
    const DriveChoice& choice = choices[drive];
    emulator::DriveConfig& config = setup.drives[drive];
    config.write_protected = choice.write_protected;
    switch (choice.kind) {
      case DriveChoice::Kind::unset:
        config.kind = drive < 2 ? emulator::DriveKind::no_medium : emulator::DriveKind::absent;
        break;
      case DriveChoice::Kind::none:
        config.kind = emulator::DriveKind::no_medium;
        break;
      case DriveChoice::Kind::directory: {
        const std::string letter(1, static_cast<char>('A' + drive));
        std::error_code error;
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

CurrentPlace current_place(const std::array<std::string, 3>& drive_directories,
                           const std::string& host_directory) {
  CurrentPlace place;
  std::size_t deepest = 0;
  bool found = false;
  std::string below;
  for (int drive = 0; drive < 3; ++drive) {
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

void place_in_current_directory(emulator::Config& config) {
  std::array<std::string, 3> roots;
  for (int drive = 0; drive < 3; ++drive) {
    if (config.drives[drive].kind == emulator::DriveKind::directory) {
      roots[drive] = config.drives[drive].host_directory;
    }
  }
  std::error_code error;
  const fs::path here = fs::current_path(error);
  const CurrentPlace place = current_place(roots, error ? std::string() : here.string());
  config.current_drive = place.drive;
  // The emulated DOS names it, so that a host name that is no DOS name gets the drive's alias.
  config.host_current_directory = place.directory;
}

}  // namespace terminal
