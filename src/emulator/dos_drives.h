// Drives as host directories: where a DOS name leads on the host. Names are matched
// case-insensitively and walked component by component, so that no name, symbolic link or `..`
// leads out of the drive's directory.
#ifndef QUORVEL_EMULATOR_DOS_DRIVES_H
#define QUORVEL_EMULATOR_DOS_DRIVES_H

#include <cstdint>
#include <string>

namespace emulator::dos {

struct HostEntry {
  bool exists = false;
  bool directory = false;
  std::string path;  // real path, inside the drive's root
};

// The entry of host directory `directory` (a real path inside `root`) that DOS knows as
// `dos_name`. Host names that are not DOS names are not seen; a symbolic link counts only when
// its target is a file or directory inside `root`; other kinds of host entry are not seen.
HostEntry find_entry(const std::string& root, const std::string& directory,
                     const std::string& dos_name);

// Where a DOS name leads.
struct Location {
  int drive = 0;
  std::string directory;        // real path of the directory that holds the final component
  std::string final_component;  // DOS form; empty when the name ends at a directory
  bool final_invalid = false;   // a final component DOS refuses
  bool nul_device = false;      // the final component is the NUL device
  HostEntry entry;              // the host entry of the final component
};

enum class Reach {
  found,      // the directory exists; `where` tells what the final component is
  error,      // `error` is DOS's answer (3 for a missing directory or an unknown drive)
  not_ready,  // the drive has no medium: a critical error for `where.drive`
};

struct LocateResult {
  Reach reach = Reach::error;
  std::uint16_t error = 0;
  Location where;
};

// Follows the zero-terminated name at `name` (the program's buffer; null and unterminated names
// give "path not found").
LocateResult locate(const void* name);

}  // namespace emulator::dos

#endif
