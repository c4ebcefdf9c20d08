// DOS as the rest of the machine reaches it: program-load state, interrupt 21h, the break check,
// and what the host asks of the drives.
#ifndef QUORVEL_EMULATOR_DOS_DOS_H
#define QUORVEL_EMULATOR_DOS_DOS_H

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/core/emulator.h"
#include "emulator/drives/overlay_volume.h"
#include "machine/machine.h"

namespace emulator::dos {

// Program-load state of DOS: drives, current drive and directories, handles; nothing planned.
void reset(const Config& config);
// Interrupt 21h.
void request(machine::Registers& r);
// DOS's look at the BIOS break flag before request `function` (AH), as the BREAK setting asks:
// a flagged break is cleared, echoed as ^C and raises interrupt 23h; without a program handler
// there, DOS ends the program with exit code 0.
void take_pending_break(std::uint8_t function);
std::string drive_problem(int drive);
// What an overlaid drive's volume holds otherwise than the drive (Config::dry_run), also after
// the drives were let go.
std::vector<FileChange> dry_run_changes(int drive);
bool directory_exists(int drive, const std::string& dos_directory);
// What DOS does at the program's end: its files are closed, and the drives let go of what they
// hold (an image's last changes written, its lock released).
void release_drives();

}  // namespace emulator::dos

#endif
