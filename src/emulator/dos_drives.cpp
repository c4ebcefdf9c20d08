/*
 * A DOS name is parsed against its drive's current directory, then followed on the host from the
 * drive's root, one find_entry per directory, each real path found being where the next lookup
 * starts. Links are resolved before the check against the root, so a link leading outside is
 * passed over. The result starts out as "path not found", which the early returns rely on.
 */
#include "emulator/dos_drives.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "emulator/dos_names.h"
#include "emulator/dos_state.h"

namespace emulator::dos {
namespace {

bool inside(const std::string& root, const std::string& path) {
  if (path == root) return true;
  // The closing slash keeps siblings out: with root /a/c, /a/cd is outside and /a/c/d inside.
  std::string prefix = root == "/" ? root : root + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

std::string real_path(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return {};
  return buffer;
}

// The host names in `directory` that DOS reads as `dos_name`, the exact spelling first.
std::vector<std::string> candidates(const std::string& directory, const std::string& dos_name) {
  std::vector<std::string> names;
  DIR* d = ::opendir(directory.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (is_dos_name(name) && dos_upper(name) == dos_name) names.push_back(name);
  }
  ::closedir(d);
  // A host directory may hold both "Readme" and "README"; sorting makes the choice independent of
  // the order readdir gives.
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    if ((a == dos_name) != (b == dos_name)) return a == dos_name;
    return a < b;
  });
  return names;
}

}  // namespace

HostEntry find_entry(const std::string& root, const std::string& directory,
                     const std::string& dos_name) {
  for (const std::string& name : candidates(directory, dos_name)) {
    std::string target = real_path(directory + "/" + name);
    // A dangling or outside link does not end the search: the next spelling gets its turn.
    if (target.empty() || !inside(root, target)) continue;
    struct stat s {};
    if (::stat(target.c_str(), &s) != 0) continue;
    if (S_ISDIR(s.st_mode) || S_ISREG(s.st_mode)) return {true, S_ISDIR(s.st_mode), target};
  }
  return {};
}

LocateResult locate(const void* name_buffer) {
  LocateResult result;
  result.error = error::path_not_found;
  std::optional<std::string> text = read_name(name_buffer);
  if (!text) return result;

  State& dos = state();
  Drive* drive = find_drive(name_drive(*text, dos.current_drive));
  if (drive == nullptr || drive->kind == DriveKind::absent) return result;
  std::optional<ParsedName> name = parse_name(*text, dos.current_drive, drive->current_directory);
  if (!name) return result;
  // Set before the medium check, because a not_ready answer has to name its drive.
  result.where.drive = name->drive;
  if (drive->kind == DriveKind::no_medium) {
    result.reach = Reach::not_ready;
    return result;
  }
  if (drive->root.empty()) return result;

  std::string directory = drive->root;
  for (const std::string& component : name->directories) {
    HostEntry entry = find_entry(drive->root, directory, component);
    if (!entry.exists || !entry.directory) return result;
    directory = entry.path;
  }

  Location& where = result.where;
  where.directory = directory;
  where.final_component = name->final_component;
  where.final_invalid = name->final_invalid;
  if (!where.final_invalid && !where.final_component.empty()) {
    // The extension is ignored, so "NUL.TXT" is the device too, and the host directory is not
    // searched for it.
    std::string base = where.final_component.substr(0, where.final_component.find('.'));
    where.nul_device = base == "NUL";
    if (!where.nul_device) where.entry = find_entry(drive->root, directory, where.final_component);
  }
  // Found speaks for the directory only; the final component may still be missing, with
  // where.entry.exists false.
  result.reach = Reach::found;
  result.error = 0;
  return result;
}

}  // namespace emulator::dos
