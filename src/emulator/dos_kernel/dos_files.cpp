// The requests that take a name: create, open, delete, attributes, rename.
#include "emulator/dos_kernel/dos_buffers.h"
#include "emulator/dos_kernel/dos_critical.h"
#include "emulator/dos_kernel/dos_drives.h"
#include "emulator/dos_kernel/dos_handles.h"
#include "emulator/dos_kernel/dos_requests.h"
#include "emulator/dos_kernel/dos_state.h"
#include "emulator/dos_terms/dos_attributes.h"
#include "emulator/dos_terms/dos_errors.h"

namespace emulator::dos_kernel {
namespace {

using machine::Registers;

Outcome not_ready(const LocateResult& l, bool write) {
  return CriticalError{l.where.drive, write, critical::not_ready};
}

// Leaves the registers alone, so that a Retry repeats the attempt with the same input.
Outcome write_protected(int drive) {
  return CriticalError{drive, true, critical::write_protected};
}

// The name's final component must be a file name DOS accepts: the error for one that is not.
std::uint16_t final_component_error(const Location& w) {
  if (w.final_component.empty()) return error::path_not_found;
  if (w.final_invalid) return error::file_not_found;
  return 0;
}

void open_nul_handle(Registers& r, int drive) {
  int number = free_handle();
  if (number < 0) return fail(r, error::too_many_open_files);
  // No file is attached, so closing this handle has nothing to flush and gives 0.
  Handle& h = dos_state.handles[number];
  h = Handle{};
  h.open = true;
  h.nul_device = true;
  h.drive = drive;
  h.can_read = true;
  h.can_write = true;
  r.ax = static_cast<std::uint16_t>(number);
  succeed(r);
}

// Ignore on a request that gives a handle: the program gets one that leads nowhere.
void ignored_with_nul_handle(Registers& r) {
  // Drive -1 lies outside the range find_drive accepts, so the handle belongs to no drive. With
  // the table full, the ignored request still ends as too many open files.
  open_nul_handle(r, -1);
}

// Nothing is left to do, as the caller has cleared carry before this runs.
void ignored(Registers&) {}

// `number` must be a free slot from free_handle, and the handle takes ownership of `file`.
void give_handle(Registers& r, int number, std::unique_ptr<VolumeFile> file, int drive,
                 bool can_read, bool can_write) {
  Handle& h = dos_state.handles[number];
  h = Handle{};
  h.open = true;
  h.file = std::move(file);
  handles_changed();
  h.drive = drive;
  h.can_read = can_read;
  h.can_write = can_write;
  r.ax = static_cast<std::uint16_t>(number);
  succeed(r);
}

// Checks that end in a plain DOS error come first, then write protection, then the volume. The
// interrupt 24h handler is thus not asked about a protected disk for a request that DOS would
// refuse anyway.
Outcome try_create(Registers& r) {
  LocateResult l = locate(r.dx_pointer);
  if (l.reach == Reach::not_ready) return not_ready(l, true);
  if (l.reach == Reach::error) return fail<Outcome>(r, l.error);
  const Location& w = l.where;
  std::uint16_t attributes = r.cx;
  // A single bit outside the changeable ones refuses the request, even when the name is NUL.
  if (attributes & ~attribute::changeable) {
    return fail<Outcome>(r, error::access_denied);
  }
  if (w.nul_device) {
    open_nul_handle(r, w.drive);
    return {};
  }
  // No file can be made under a name DOS refuses, nor under a directory's name.
  if (w.final_component.empty() || w.final_invalid) return fail<Outcome>(r, error::path_not_found);
  // An existing ordinary file passes this test and goes on to the volume's create.
  if (w.entry && (w.attributes() & (attribute::directory | attribute::read_only))) {
    return fail<Outcome>(r, error::access_denied);
  }
  // The number is found before the volume is touched, so a full table leaves the disk as it was.
  int number = free_handle();
  if (number < 0) return fail<Outcome>(r, error::too_many_open_files);
  if (is_write_protected(w.drive)) return write_protected(w.drive);
  Opened<VolumeFile> made = w.volume->create(*w.directory, w.final_component, attributes);
  // A host failure becomes a critical error for the handler; other errors go straight into the
  // registers.
  if (!made.object) return volume_failed(r, w.drive, true, made.error);
  give_handle(r, number, std::move(made.object), w.drive, true, true);
  return {};
}

Outcome try_open(Registers& r) {
  // The low three bits choose the access: 0 reads, 1 writes, 2 does both. AL = 42h gives 2 and is
  // accepted, whatever its higher bits say; AL = 03h gives 3 and is refused.
  std::uint8_t access = r.al & 0x07;
  if (access > 2) return fail<Outcome>(r, error::invalid_access_code);
  LocateResult l = locate(r.dx_pointer);
  if (l.reach == Reach::not_ready) return not_ready(l, false);
  if (l.reach == Reach::error) return fail<Outcome>(r, l.error);
  const Location& w = l.where;
  if (w.nul_device) {
    open_nul_handle(r, w.drive);
    return {};
  }
  if (std::uint16_t e = final_component_error(w)) return fail<Outcome>(r, e);
  if (!w.entry) return fail<Outcome>(r, error::file_not_found);
  bool can_read = access != 1;
  bool can_write = access != 0;
  // A read-only file can still be opened for reading, but a directory is refused with every
  // access.
  if (w.is_directory() || (can_write && (w.attributes() & attribute::read_only))) {
    return fail<Outcome>(r, error::access_denied);
  }
  int number = free_handle();
  if (number < 0) return fail<Outcome>(r, error::too_many_open_files);
  Access mode = can_read && can_write ? Access::read_write
                : can_write           ? Access::write
                                      : Access::read;
  // Write protection is not checked here, since each write through the handle checks it.
  Opened<VolumeFile> opened = w.volume->open(*w.directory, w.final_component, mode);
  if (!opened.object) return volume_failed(r, w.drive, can_write, opened.error);
  give_handle(r, number, std::move(opened.object), w.drive, can_read, can_write);
  return {};
}

// Locates the existing file or directory that a request names. False when the request is
// answered already: `outcome` then holds the critical error to raise, or `r` DOS's error.
bool locate_existing(Registers& r, bool write, std::uint16_t nul_error, LocateResult& l,
                     Outcome& outcome) {
  l = locate(r.dx_pointer);
  // Refers into the caller's `l`, which was filled just above and stays valid after the return.
  const Location& w = l.where;
  if (l.reach == Reach::not_ready) {
    outcome = not_ready(l, write);
  } else if (l.reach == Reach::error) {
    outcome = fail<Outcome>(r, l.error);
  } else if (w.nul_device) {
    // The caller chooses this error: deleting NUL or setting its attributes is denied, while
    // reading them reports no such file.
    outcome = fail<Outcome>(r, nul_error);
  } else if (std::uint16_t e = final_component_error(w)) {
    outcome = fail<Outcome>(r, e);
  } else if (!w.entry) {
    outcome = fail<Outcome>(r, error::file_not_found);
  } else {
    return true;
  }
  return false;
}

// The attribute test comes before the write-protection check, so a read-only file on a protected
// disk gives access denied without asking the handler.
Outcome try_delete(Registers& r) {
  LocateResult l;
  Outcome outcome;
  if (!locate_existing(r, true, error::access_denied, l, outcome)) return outcome;
  const Location& w = l.where;
  if (w.attributes() & (attribute::directory | attribute::read_only)) {
    return fail<Outcome>(r, error::access_denied);
  }
  if (is_write_protected(w.drive)) return write_protected(w.drive);
  if (std::uint16_t e = w.volume->erase(*w.directory, w.final_component)) {
    return volume_failed(r, w.drive, true, e);
  }
  succeed(r);
  return {};
}

Outcome try_get_attributes(Registers& r) {
  LocateResult l;
  Outcome outcome;
  if (!locate_existing(r, false, error::file_not_found, l, outcome)) return outcome;
  const Location& w = l.where;
  r.cx = w.attributes();
  // The attributes go back in AX as well as in CX.
  r.ax = r.cx;
  succeed(r);
  return {};
}

Outcome try_set_attributes(Registers& r) {
  LocateResult l;
  Outcome outcome;
  if (!locate_existing(r, true, error::access_denied, l, outcome)) return outcome;
  const Location& w = l.where;
  std::uint16_t allowed = attribute::changeable;
  // A directory's own bit may be handed back, so a program can read the attributes, change one and
  // set the result. On a plain file the same bit is refused.
  if (w.is_directory()) allowed |= attribute::directory;
  if (r.cx & ~allowed) return fail<Outcome>(r, error::access_denied);
  if (is_write_protected(w.drive)) return write_protected(w.drive);
  // The directory bit is taken out again, so the volume is never asked to change what kind of
  // entry this is.
  std::uint16_t e = w.volume->set_attributes(
      *w.directory, w.final_component, r.cx & static_cast<std::uint16_t>(~attribute::directory));
  if (e != 0) return volume_failed(r, w.drive, true, e);
  succeed(r);
  return {};
}

// DX points to the old name and DI to the new one. Both are located before anything else is
// judged, so an error in the old name wins, and a Retry looks both up afresh.
Outcome try_rename(Registers& r) {
  LocateResult from = locate(r.dx_pointer);
  if (from.reach == Reach::not_ready) return not_ready(from, true);
  if (from.reach == Reach::error) return fail<Outcome>(r, from.error);
  LocateResult to = locate(r.di_pointer);
  if (to.reach == Reach::not_ready) return not_ready(to, true);
  if (to.reach == Reach::error) return fail<Outcome>(r, to.error);
  const Location& s = from.where;
  const Location& t = to.where;
  // Compared before the names themselves, so a different drive is reported even when the old file
  // does not exist.
  if (s.drive != t.drive) return fail<Outcome>(r, error::not_same_device);
  if (s.nul_device || t.nul_device) return fail<Outcome>(r, error::access_denied);
  if (std::uint16_t e = final_component_error(s)) return fail<Outcome>(r, e);
  if (!s.entry) return fail<Outcome>(r, error::file_not_found);
  if (t.final_component.empty() || t.final_invalid) {
    return fail<Outcome>(r, error::path_not_found);
  }
  // Nothing is overwritten. Renaming a file to its own name ends here too, because the new name
  // finds the old entry.
  if (t.entry) return fail<Outcome>(r, error::access_denied);
  // DOS renames a directory in its place but does not move it.
  if (s.is_directory() && s.path != t.path) {
    // Only directories are held to the same path; a plain file may go to another directory of the
    // drive.
    return fail<Outcome>(r, error::access_denied);
  }
  if (is_write_protected(s.drive)) return write_protected(s.drive);
  std::uint16_t e =
      s.volume->rename(*s.directory, s.final_component, *t.directory, t.final_component);
  // `e` is the volume's code, so a host failure here still reaches the handler, as a write.
  if (e != 0) return volume_failed(r, s.drive, true, e);
  succeed(r);
  return {};
}

}  // namespace

void create_file(Registers& r) {
  run_with_critical_errors(r, try_create, ignored_with_nul_handle);
}

void open_file(Registers& r) {
  run_with_critical_errors(r, try_open, ignored_with_nul_handle);
}

void delete_file(Registers& r) {
  run_with_critical_errors(r, try_delete, ignored);
}

void rename_file(Registers& r) {
  run_with_critical_errors(r, try_rename, ignored);
}

void file_attributes(Registers& r) {
  switch (r.al) {
    case 0x00:
      return run_with_critical_errors(r, try_get_attributes, [](Registers& r) {
        // An ignored read reports no attributes, so that the program does not take its own input
        // registers for an answer.
        r.cx = 0;
        r.ax = 0;
      });
    case 0x01:
      return run_with_critical_errors(r, try_set_attributes, ignored);
    default:
      // An unknown AL fails before the name is looked at, so no critical error can arise.
      return fail(r, error::invalid_function);
  }
}

}  // namespace emulator::dos_kernel
