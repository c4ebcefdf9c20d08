// The machine as a whole: program-load state, the run until the program ends, and the accessors
// the host uses.
#include "emulator/emulator.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/core/bios_data.h"
#include "emulator/core/internal.h"
#include "emulator/dos_kernel/dos.h"
#include "emulator/dos_kernel/dos_buffers.h"
#include "emulator/keyboard/keyboard.h"
#include "emulator/video/video.h"
#include "emulator/video/video_state.h"
#include "machine/machine.h"

namespace emulator {
namespace {

void build_vector_table() {
  for (int number = 0; number < 256; ++number) {
    machine::write_word(0, static_cast<std::uint16_t>(number * 4), bios::default_handler);
    machine::write_word(0, static_cast<std::uint16_t>(number * 4 + 2), bios::rom_segment);
  }
}

void build_rom(const Config& config) {
  machine::write_byte(bios::rom_segment, bios::default_handler, 0xCF);  // IRET
  machine::write_byte(bios::rom_segment, bios::machine_id, config.machine_id);
}

// The equipment word: floppy drives and the initial video mode, as the power-on test found them.
std::uint16_t equipment(const Config& config) {
  int floppies = 0;
  for (int drive = 0; drive < 2; ++drive) {
    if (config.drives[drive].kind != DriveKind::absent) ++floppies;
  }
  std::uint16_t word = (config.video_mode & 0x7F) == monochrome_text_mode ? 0x30 : 0x20;
  if (floppies > 0) word |= static_cast<std::uint16_t>(0x01 | (floppies - 1) << 6);
  return word;
}

void build_bios_data(const Config& config) {
  machine::write_word(bios::data_segment, bios::equipment, equipment(config));
  machine::write_word(bios::data_segment, bios::memory_kib, 640);
  // EGA and VGA: 256 KiB of video memory, the adapter active.
  if (config.adapter != Adapter::cga)
    machine::write_byte(bios::data_segment, bios::video_control, 0x60);
  keyboard_bios::reset();
}

// The program's prefix: INT 20h at its start, the top of memory, and the command tail at 80h
// (length byte, at most 126 characters, CR).
void build_program_prefix(const std::string& command_tail) {
  constexpr std::size_t longest_tail = 126;
  const std::uint16_t psp = program_segment;
  machine::write_word(psp, 0x00, 0x20CD);
  machine::write_word(psp, 0x02, 0xA000);
  const std::size_t length = std::min(command_tail.size(), longest_tail);
  machine::write_byte(psp, 0x80, static_cast<std::uint8_t>(length));
  for (std::size_t i = 0; i < length; ++i) {
    machine::write_byte(psp, static_cast<std::uint16_t>(0x81 + i),
                        static_cast<std::uint8_t>(command_tail[i]));
  }
  machine::write_byte(psp, static_cast<std::uint16_t>(0x81 + length), '\r');
}

}  // namespace

struct MountedDrives::Table {
  dos_kernel::DriveTable drives;
};

MountedDrives::MountedDrives() = default;
MountedDrives::~MountedDrives() = default;
MountedDrives::MountedDrives(MountedDrives&&) noexcept = default;
MountedDrives& MountedDrives::operator=(MountedDrives&&) noexcept = default;

std::string MountedDrives::problem(int drive) const {
  return table_ ? dos_kernel::drive_problem(table_->drives, drive) : std::string();
}

bool MountedDrives::directory_exists(int drive, const std::string& dos_directory) const {
  return table_ && dos_kernel::directory_exists(table_->drives, drive, dos_directory);
}

MountedDrives mount_drives(const Config& config) {
  MountedDrives mounted;
  mounted.table_ = std::make_unique<MountedDrives::Table>();
  mounted.table_->drives = dos_kernel::mount_drives(config);
  return mounted;
}

void Pc::reset(const Config& config) {
  // The old volumes let go of their images before the new ones take them.
  dos_kernel::release_drives();
  reset(config, mount_drives(config));
}

void Pc::reset(const Config& config, MountedDrives drives) {
  clear_memory();
  MachineState& s = machine_state;
  s.config = config;
  reset_video_state();
  s.interrupts_enabled = true;
  s.halt_count = 0;
  s.notices.clear();
  for (auto& handler : s.handlers)
    handler = nullptr;
  build_vector_table();
  build_rom(config);
  build_bios_data(config);
  video_bios::set_mode(config.video_mode);
  build_program_prefix(config.command_tail);
  dos_kernel::reset(
      config, drives.table_ ? std::move(drives.table_->drives) : dos_kernel::mount_drives(config));
}

void Pc::set_key_source(KeySource* source) {
  keyboard_state.key_source = source;
}
void Pc::set_display(Display* display) {
  video_state.display = display;
}
int Pc::keys_waiting() const {
  return keyboard_bios::keys_waiting();
}

RunEnd Pc::run(void (*program)()) {
  std::jmp_buf back;
  // setjmp's own value is all that may be tested; the end itself is in the machine's record.
  if (setjmp(back) == 0) {
    machine_state.run_return = &back;
    program();
    // A program entry that returns has ended as DOS ends a program that runs off its end.
    machine_state.run_end = RunEnd{true, 0, {}};
  }
  machine_state.run_return = nullptr;
  dos_kernel::release_drives();
  return machine_state.run_end;
}

Pc& pc() {
  static Pc machine;
  return machine;
}

const std::vector<std::string>& Pc::notices() const {
  return machine_state.notices;
}

Screen Pc::screen() const {
  return video_bios::current_screen();
}

void Pc::type(const KeyEvent& event) {
  keyboard_bios::type(event);
}

}  // namespace emulator
