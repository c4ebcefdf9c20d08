// Taking a DOS name to the drive's volume: drive, directories, final component.
#include "emulator/dos_kernel/dos_drives.h"

#include "emulator/core/internal.h"
#include "emulator/dos_kernel/dos_state.h"
#include "emulator/dos_terms/dos_attributes.h"
#include "emulator/dos_terms/dos_errors.h"
#include "emulator/dos_terms/dos_names.h"

namespace emulator::dos_kernel {

// Without an entry the answer is false, so a caller may ask this of a name that does not exist
// yet.
bool Location::is_directory() const {
  return entry && (entry->attributes & attribute::directory) != 0;
}

// Opens one component inside the directory before it, starting at the root, so an empty list gives
// the root itself. The test at the top of the loop stops at a failed step before it is
// dereferenced; a failure on the last component comes back as the null object.
std::unique_ptr<VolumeDirectory> walk(Volume& volume, const std::vector<std::string>& components) {
  Opened<VolumeDirectory> here = volume.root();
  for (const std::string& component : components) {
    if (!here.object) return nullptr;
    here = volume.open_directory(*here.object, component);
  }
  return std::move(here.object);
}

namespace {

// Kept out of line: a volume is asked once, and its answer's strings would otherwise give the
// check before every write a stack frame to set up.
[[gnu::noinline]] void ask_volume(Drive& d, int drive) {
  std::string why;
  if (d.volume->may_write(why)) {
    // While this pointer matches the drive's volume, later checks skip the question.
    d.said_it_may_write = d.volume.get();
    return;
  }
  d.write_protected = true;  // for the rest of the run, and said once
  tell_user(std::string("drive ") + static_cast<char>('A' + drive) + ": " + d.name + " " + why);
}

}  // namespace

bool is_write_protected(int drive) {
  Drive* d = find_drive(drive);
  if (d == nullptr) return false;
  // The first check of a volume may therefore tell the user something and protect the drive; later
  // ones read the flag.
  if (!d->write_protected && d->volume && d->volume.get() != d->said_it_may_write)
    ask_volume(*d, drive);
  return d->write_protected;
}

LocateResult locate(const void* name_buffer) {
  LocateResult result;
  result.error = error::path_not_found;
  std::optional<std::string> text = read_name(name_buffer);
  if (!text) return result;

  State& dos = dos_state;
  // The drive is picked from the raw text first, because parsing needs that drive's own current
  // directory.
  Drive* drive = find_drive(name_drive(*text, dos.current_drive));
  if (drive == nullptr || drive->kind == DriveKind::absent) return result;
  std::optional<ParsedName> name = parse_name(*text, dos.current_drive, drive->current_directory);
  if (!name) return result;
  result.where.drive = name->drive;
  // The drive number is already set here, since the critical error is built from it.
  if (drive->kind == DriveKind::no_medium) {
    result.reach = Reach::not_ready;
    return result;
  }
  Location& where = result.where;
  if (!drive->volume) return result;
  where.directory = walk(*drive->volume, name->directories);
  if (!where.directory) return result;
  where.volume = drive->volume.get();
  where.path = name->directories;
  where.final_component = name->final_component;
  where.final_invalid = name->final_invalid;
  if (!where.final_invalid && !where.final_component.empty()) {
    // An extension does not matter: "NUL.TXT" is cut to "NUL", and a name without a dot is kept
    // whole.
    std::string base = where.final_component.substr(0, where.final_component.find('.'));
    where.nul_device = base == "NUL";
    if (!where.nul_device)
      where.entry = where.volume->look_up(*where.directory, where.final_component);
  }
  // Found means that the directory exists; the final component may still have no entry, which
  // creating and renaming rely on.
  result.reach = Reach::found;
  result.error = 0;
  return result;
}

}  // namespace emulator::dos_kernel
