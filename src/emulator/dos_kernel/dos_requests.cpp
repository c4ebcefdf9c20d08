// Interrupt 21h: the dispatch on AH, the small requests, DOS's program-load state, and what tests
// have planned for the requests (counts, faults, actions between requests).
#include <algorithm>
#include <cstring>

#include "emulator/core/internal.h"
#include "emulator/dos_kernel/dos.h"
#include "emulator/dos_kernel/dos_buffers.h"
#include "emulator/dos_kernel/dos_drives.h"
#include "emulator/dos_kernel/dos_handles.h"
#include "emulator/dos_kernel/dos_mount.h"
#include "emulator/dos_kernel/dos_requests.h"
#include "emulator/dos_kernel/dos_state.h"
#include "emulator/dos_terms/dos_errors.h"
#include "emulator/dos_terms/dos_names.h"

namespace emulator::dos_kernel {
namespace {

using machine::Registers;

constexpr std::size_t current_directory_buffer = 64;

// The requests that touch the file system, as fault injection counts them.
bool is_file_request(std::uint8_t function) {
  switch (function) {
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x41:
    case 0x43:
    case 0x47:
    case 0x56:
    case 0x68:
      return true;
    default:
      return false;
  }
}

// The requests that take a name: they may look at, empty, rename or erase any file.
bool takes_a_name(std::uint8_t function) {
  switch (function) {
    case 0x3C:
    case 0x3D:
    case 0x41:
    case 0x43:
    case 0x56:
      return true;
    default:
      return false;
  }
}

// The first action a test planned before this request runs, and is done with.
void run_hook(RequestWatch& watch, const Registers& r) {
  std::vector<RequestHook>& hooks = watch.hooks;
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if (it->ah == r.ah && (!it->al || *it->al == r.al)) {
      std::function<void()> action = std::move(it->action);
      hooks.erase(it);
      action();
      return;
    }
  }
}

// A fault a test asked for: the request fails at once, without any effect.
bool injected_fault(RequestWatch& watch, Registers& r) {
  if (is_file_request(r.ah)) {
    ++watch.file_requests;
    auto planned = watch.failing_requests.find(watch.file_requests);
    if (planned != watch.failing_requests.end()) {
      fail(r, planned->second);
      watch.failing_requests.erase(planned);
      return true;
    }
  }
  auto function = watch.failing_functions.find(r.ah);
  if (function == watch.failing_functions.end()) return false;
  fail(r, function->second);
  return true;
}

// What a test planned for this request: true when it has failed the request.
bool watched_request_fails(Registers& r) {
  RequestWatch& watch = *dos_state.watch;
  run_hook(watch, r);
  // The action may have reset the PC, and the watch with it.
  return dos_state.watch && injected_fault(*dos_state.watch, r);
}

std::uint32_t vector_address(std::uint8_t number) {
  return 4u * number;
}

void set_vector(Registers& r) {  // 25h
  std::uint8_t* entry = memory_image + vector_address(r.al);
  entry[0] = static_cast<std::uint8_t>(r.dx);
  entry[1] = static_cast<std::uint8_t>(r.dx >> 8);
  entry[2] = static_cast<std::uint8_t>(r.ds);
  entry[3] = static_cast<std::uint8_t>(r.ds >> 8);
}

void get_vector(Registers& r) {  // 35h
  const std::uint8_t* entry = memory_image + vector_address(r.al);
  r.bx = static_cast<std::uint16_t>(entry[0] | entry[1] << 8);
  r.es = static_cast<std::uint16_t>(entry[2] | entry[3] << 8);
}

std::string normalized(const std::vector<std::string>& components) {
  std::string text;
  for (const std::string& c : components) {
    if (!text.empty()) text += '\\';
    text += c;
  }
  return text;
}

}  // namespace

State dos_state;

Drive* find_drive(int drive) {
  if (drive < 0 || drive >= drive_count) return nullptr;
  return &dos_state.drives[drive];
}

void current_directory(Registers& r) {  // 47h
  Drive* drive = find_drive(r.dl == 0 ? dos_state.current_drive : r.dl - 1);
  if (drive == nullptr || drive->kind == DriveKind::absent) return fail(r, error::invalid_drive);
  if (r.si_pointer != nullptr) {
    std::string text = normalized(drive->current_directory);
    std::size_t length = std::min(text.size(), current_directory_buffer - 1);
    auto* buffer = static_cast<char*>(r.si_pointer);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = 0;
  }
  r.ax = 0x0100;  // what DOS leaves in AX on success
  succeed(r);
}

void request(Registers& r) {
  take_pending_break(r.ah);
  if (r.ah == 0x4C) {
    // What the program wrote reaches its files, as when DOS closes them at the program's end.
    settle_all_handles();
    program_ended(r.al);
  }
  // Whatever acts on the drive between requests finds every byte written so far.
  if (takes_a_name(r.ah)) settle_all_handles();
  if (dos_state.watch && watched_request_fails(r)) return;
  switch (r.ah) {
    case 0x19:
      r.al = static_cast<std::uint8_t>(dos_state.current_drive);
      return succeed(r);
    case 0x25:
      set_vector(r);
      return succeed(r);
    case 0x35:
      get_vector(r);
      return succeed(r);
    case 0x3C:
      return create_file(r);
    case 0x3D:
      return open_file(r);
    case 0x3E:
      return close_file(r);
    case 0x3F:
      return read_file(r);
    case 0x40:
      return write_file(r);
    case 0x41:
      return delete_file(r);
    case 0x43:
      return file_attributes(r);
    case 0x47:
      return current_directory(r);
    case 0x56:
      return rename_file(r);
    case 0x68:
      return commit_file(r);
    default:
      return fail(r, error::invalid_function);
  }
}

DriveTable mount_drives(const Config& config) {
  DriveTable drives;
  for (int i = 0; i < drive_count; ++i) {
    drives[i] = mount_drive(
        config.drives[i], i == config.current_drive ? config.host_current_directory : std::string(),
        config.dry_run);
  }
  return drives;
}

void reset(const Config& config, DriveTable drives) {
  close_all_handles();
  machine_state.release_drives = release_drives;
  State& dos = dos_state;
  for (int i = 0; i < drive_count; ++i) {
    dos.drives[i] = std::move(drives[i]);
    const Drive& d = dos.drives[i];
    if (!d.protected_because.empty()) {
      tell_user(std::string("drive ") + static_cast<char>('A' + i) + ": " + d.name + " " +
                d.protected_because);
    }
  }
  dos.current_drive = config.current_drive;
  dos.watch.reset();
}

void release_drives() {
  close_all_handles();
  for (Drive& d : dos_state.drives) {
    if (d.volume) d.dry_run_changes = overlay_changes(*d.volume);
    d.volume.reset();
    d.said_it_may_write = nullptr;  // a volume made later in the same memory is asked afresh
  }
}

bool directory_exists(const DriveTable& drives, int drive, const std::string& dos_directory) {
  if (drive < 0 || drive >= drive_count) return false;
  const Drive* d = &drives[drive];
  if (!d->volume) return false;
  std::vector<std::string> components;
  for (const std::string& part : directory_components(dos_directory)) {
    std::optional<std::string> name = dos_component(part);
    if (!name) return false;
    components.push_back(std::move(*name));
  }
  return walk(*d->volume, components) != nullptr;
}

std::vector<FileChange> dry_run_changes(int drive) {
  Drive* d = find_drive(drive);
  if (d == nullptr) return {};
  return d->volume ? overlay_changes(*d->volume) : d->dry_run_changes;
}

std::string drive_problem(const DriveTable& drives, int drive) {
  if (drive < 0 || drive >= drive_count) return {};
  return drives[drive].mount_problem;
}

}  // namespace emulator::dos_kernel
