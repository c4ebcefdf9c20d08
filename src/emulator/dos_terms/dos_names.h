// DOS names taken apart: drive, directories and final component, each component in its upper-case
// 8.3 form. Pure text work; nothing here looks at the host.
#ifndef QUORVEL_EMULATOR_DOS_TERMS_DOS_NAMES_H
#define QUORVEL_EMULATOR_DOS_TERMS_DOS_NAMES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emulator::dos_terms {

// DOS keeps path names to 128 bytes with the terminator; a name that runs on is refused rather
// than read past the program's buffer.
constexpr std::size_t max_name_bytes = 128;

// The zero-terminated name at `p`, read at most max_name_bytes; nothing for a null pointer or a
// name without a terminator in that range.
std::optional<std::string> read_name(const void* p);

// One component in the form DOS keeps it: base name cut to 8 characters, extension to 3, letters
// a to z in upper case. Nothing when DOS refuses it (empty base, a second dot, a character DOS does
// not allow in names). "." and ".." are not components in this sense.
std::optional<std::string> dos_component(std::string_view text);

// True when a host file name is a DOS name as it stands (no cutting needed), so DOS can reach it.
bool is_dos_name(std::string_view host_name);

// Upper case of a to z only, as DOS does it for names.
std::string dos_upper(std::string_view text);

// A name taken apart against the drive's current directory. `directories` lead from the drive's
// root to the directory that holds the final component; `.` and `..` are already applied, and
// `..` at the root stays at the root.
struct ParsedName {
  int drive = 0;  // 0 = A; a letter beyond the known drives, or a non-letter, stays as it is
  std::vector<std::string> directories;
  // The final component in 8.3 form; empty when the name ends at a directory (a trailing
  // separator, the root, or a final "." or ".." that leaves nothing).
  std::string final_component;
  // The final component is there but DOS refuses it (bad character, a second dot, ...).
  bool final_invalid = false;
};

// The drive number of a name (0 = A): its drive letter, or `current_drive` when it has none.
int name_drive(std::string_view text, int current_drive);

// Takes `text` apart. `current_drive` is used when the name has no drive; a relative name starts
// at `current_directory`, the current directory of the name's drive. Nothing when a directory
// component is refused or empty: DOS answers "path not found".
std::optional<ParsedName> parse_name(std::string_view text, int current_drive,
                                     const std::vector<std::string>& current_directory);

// The directory components of a current-directory setting such as "tools/tarpin" or
// "\TOOLS\TARPIN\": upper case, separators dropped.
std::vector<std::string> directory_components(std::string_view text);

}  // namespace emulator::dos_terms

#endif
