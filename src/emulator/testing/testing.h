// What tests ask of the emulated PC beyond what the program and the host use: faults planned for
// DOS requests, actions between requests, a disk nearly full, a diskette taken out, the counters
// that tell what the machine did, and a key source that types a fixed list. Only tests include
// this header (tools/check_includes.py keeps every other file of src/ from it); the program and
// the host never pay for it. Everything planned here lasts until the next Pc::reset.
#ifndef QUORVEL_EMULATOR_TESTING_TESTING_H
#define QUORVEL_EMULATOR_TESTING_TESTING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "emulator/emulator.h"

namespace emulator::testing {

// ---------------------------------------------------------------- DOS requests

// From now on the file-system requests are counted (requests 3Ch, 3Dh, 3Eh, 3Fh, 40h, 41h, 43h,
// 47h, 56h). Every function below that plans something for the requests starts the count too.
void count_file_requests();
// File-system requests counted so far; 0 when nothing has started the count.
int file_requests();
// The nth file-system request from now (1-based) fails with `error_code` and has no effect.
void fail_request(int n, std::uint16_t error_code);
// Every request of DOS function `ah` fails with `error_code`.
void fail_function(std::uint8_t ah, std::uint16_t error_code);
// Runs `action` once, just before the next request of DOS function `ah` (with AL = `al`, or any
// AL when none is given): another program at work on the drives between two requests.
void before_request(std::uint8_t ah, std::optional<std::uint8_t> al, std::function<void()> action);

// ---------------------------------------------------------------- drives and files

// DOS handles open now, the five standard ones not counted.
int open_handles();
// Passes the writes that DOS holds back in its buffers to the drives, so that the host sees every
// byte the program has written (DOS does so itself before every request that takes a name, and at
// the program's end).
void settle_files();
// Why drive `drive` (0 = A) of the PC's drive table cannot be used; empty when it can.
std::string drive_problem(int drive);
// Whether `dos_directory` ("TARPIN\\SUB", from the root) is a directory of the PC's drive `drive`.
bool directory_exists(int drive, const std::string& dos_directory);
// Host directory of a drive (0 = A), empty unless it is a directory drive.
std::string drive_directory(int drive);
// The diskette of drive `drive` (0 = A) is taken out while the program runs: from now on the
// drive has no medium. DOS keeps nothing of it.
void eject(int drive);
// Drive `drive` (0 = A) has room for `bytes` more bytes: writes beyond them come back short, as on
// a disk that is nearly full.
void limit_free_bytes(int drive, std::uint64_t bytes);

// ---------------------------------------------------------------- a program run without Pc::run

// A test that runs the program itself (runtime::run_program) rather than through Pc::run learns
// of its end here: called with the exit code when the program ends (DOS 4Ch), and when the run
// cannot go on (abandoned_run_exit_code). The process ends when the hook returns.
std::function<void(std::uint8_t)>& program_end_hook();
std::function<void()>& abandon_hook();

// ---------------------------------------------------------------- the machine's counters

// The 1 MiB memory image, as the program's real-mode addresses reach it.
std::uint8_t* memory();

int bell_count();
// How often the program halted the processor to wait for an interrupt.
int halt_count();
// The CRT controller's beam as the status port showed it at its last read (reading the port moves
// it on; asking here does not), and the retraces begun since the reset.
bool in_retrace();
int retraces_begun();
// The interrupt flag as the program last set it.
bool interrupts_enabled();

// ---------------------------------------------------------------- keys

// Hands over a fixed list of keys: each time it is asked for a key it records the screen, then
// types the next one. When the list is used up it ends the run through the out-of-keys handler.
class ScriptedKeySource : public KeySource {
 public:
  explicit ScriptedKeySource(std::vector<KeyEvent> keys);
  void wait() override;
  const std::vector<Screen>& screens() const { return screens_; }
  std::function<void()> on_out_of_keys;  // default: end with abandoned_run_exit_code

 private:
  std::vector<KeyEvent> keys_;
  std::size_t next_ = 0;
  std::vector<Screen> screens_;
};

}  // namespace emulator::testing

#endif
