// The emulated PC as the host sees it: the machine that src/machine/machine.h reaches when the
// program runs under Linux, made ready for a configuration, given a key source and a display,
// and run until the program ends. One machine exists per process (every program run starts in a
// fresh process, as a DOS program starts from program-load state).
//
// It holds a 1 MiB memory image (vector table, BIOS data area, video memory, machine id), the
// CRT controller, the keyboard buffer, the drive table and DOS's open handles, and implements the
// BIOS and DOS services the program calls (the rooms below this folder).
#ifndef QUORVEL_EMULATOR_EMULATOR_H
#define QUORVEL_EMULATOR_EMULATOR_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator/core/machine_terms.h"

namespace emulator {

// The drives of a configuration, mounted before the PC is made ready for it: what keeps a drive
// from being used (an image that holds no usable FAT volume, one in use elsewhere) and whether a
// start directory is there are known before anything of the PC is set up, and the PC then takes
// the drives as they are.
class MountedDrives {
 public:
  MountedDrives();
  ~MountedDrives();
  MountedDrives(MountedDrives&&) noexcept;
  MountedDrives& operator=(MountedDrives&&) noexcept;

  // Why drive `drive` (0 = A) cannot be used; empty when it can.
  std::string problem(int drive) const;
  // Whether `dos_directory` ("TARPIN\\SUB", from the root) is a directory of drive `drive`.
  bool directory_exists(int drive, const std::string& dos_directory) const;

 private:
  friend MountedDrives mount_drives(const Config& config);
  friend class Pc;
  struct Table;
  std::unique_ptr<Table> table_;
};

MountedDrives mount_drives(const Config& config);

class Pc {
 public:
  // Program-load state for `config`: memory, BIOS data area, video mode, drives (mounted from
  // `config` here, or as mount_drives made them), handles.
  void reset(const Config& config);
  void reset(const Config& config, MountedDrives drives);

  // Runs `program` (the program's entry, such as runtime::run_program with its main) until it
  // ends, and comes back with how it ended. The drives are let go of by then, as DOS closes a
  // program's files when it ends: an image's last changes written, its lock released (a dry
  // run's changes stay to be asked for, emulator/dry_run.h). The
  // program's frames and the machine's between a request and the end hold nothing that needs
  // destroying (the program is freestanding code), so the end leaves them by a long jump.
  RunEnd run(void (*program)());

  Screen screen() const;

  void set_key_source(KeySource* source);
  void set_display(Display* display);
  // Puts a key event into the keyboard (a full buffer of 15 keys drops it, as the BIOS does).
  void type(const KeyEvent& event);
  int keys_waiting() const;

  // What the machine found during the run that the user should be told beside the screen (a
  // damaged image that was only read), one line each, for standard error when the run ends.
  const std::vector<std::string>& notices() const;
};

// The machine the program runs on.
Pc& pc();

}  // namespace emulator

#endif
