// DOS as the rest of the machine reaches it: program-load state, interrupt 21h, the break check,
// and what the host asks of the drives.
#ifndef QUORVEL_EMULATOR_DOS_KERNEL_DOS_H
#define QUORVEL_EMULATOR_DOS_KERNEL_DOS_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/core/machine_terms.h"
#include "emulator/dos_kernel/dos_state.h"
#include "emulator/dos_kernel/dos_words.h"
#include "emulator/drives/overlay_volume.h"
#include "machine/machine.h"

namespace emulator::dos_kernel {

// DOS's drive table, each drive with its volume mounted, or the problem that keeps it from being
// used.
using DriveTable = std::array<Drive, drive_count>;
// The drives of `config`, mounted before DOS takes them: what keeps one from being used, and
// whether a start directory is there, are known before the machine is made ready.
DriveTable mount_drives(const Config& config);
// Why drive `drive` (0 = A) of `drives` cannot be used; empty when it can.
std::string drive_problem(const DriveTable& drives, int drive);
// Whether `dos_directory` ("TARPIN\\SUB", from the root) is a directory of drive `drive`.
bool directory_exists(const DriveTable& drives, int drive, const std::string& dos_directory);
// Program-load state of DOS with the drives of `config` (from mount_drives): current drive and
// directories, handles; nothing planned. A drive that is only read says so now.
void reset(const Config& config, DriveTable drives);
// Interrupt 21h.
void request(machine::Registers& r);
// DOS's look at the BIOS break flag before request `function` (AH), as the BREAK setting asks:
// a flagged break is cleared, echoed as ^C and raises interrupt 23h; without a program handler
// there, DOS ends the program with exit code 0.
void take_pending_break(std::uint8_t function);
// What an overlaid drive's volume holds otherwise than the drive (Config::dry_run), also after
// the drives were let go.
std::vector<FileChange> dry_run_changes(int drive);
// What DOS does at the program's end: its files are closed, and the drives let go of what they
// hold (an image's last changes written, its lock released).
void release_drives();

}  // namespace emulator::dos_kernel

#endif
