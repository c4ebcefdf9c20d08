// What the parts of the emulated PC need of one another (not for use outside src/emulator).
#ifndef QUORVEL_EMULATOR_INTERNAL_H
#define QUORVEL_EMULATOR_INTERNAL_H

#include <chrono>
#include <cstdint>

#include "emulator/emulator.h"
#include "machine/machine.h"

namespace emulator {

// Raises interrupt `number` through the vector table, as hardware or DOS would: a vector that
// points at one of the program's handlers calls it with `r` (which it may change); a vector that
// points into the BIOS's default handlers does nothing. True when a program handler ran.
bool raise_interrupt(std::uint8_t number, machine::Registers& r);

// The program has ended with DOS 4Ch: calls Pc::on_program_end, then ends the process.
[[noreturn]] void program_ended(std::uint8_t exit_code);

// Ends the run at once with abandoned_run_exit_code after telling why on stderr: the run cannot go
// on (a key wait without any source of keys, more interrupt handlers than the machine has room
// for).
[[noreturn]] void abandon_run(const char* why);

// ---------------------------------------------------------------- machine state

constexpr std::uint32_t memory_size = 0x100000;
// Where the program's prefix (PSP) stands; the program itself would follow at offset 100h.
constexpr std::uint16_t program_segment = 0x0800;
// Vectors into this segment reach the program's registered interrupt handlers: offset = slot.
constexpr std::uint16_t handler_segment = 0xF800;

struct Crtc {
  std::uint8_t index = 0;
  std::uint8_t registers[32] = {};
  // The beam moves on by one step with every read of the status port: a few steps of display,
  // then a few of retrace, as a CGA's status port shows them to a program that polls it.
  std::uint32_t beam = 0;
};

// Everything of the machine that does not live in its memory image.
struct MachineState {
  Config config;
  Crtc crtc;
  bool interrupts_enabled = true;
  int bell_count = 0;
  // A VGA's scan lines for text modes (AH=12h BL=30h chooses 200, 350 or 400 for the next mode
  // set).
  int vga_scan_lines = 400;
  int halt_count = 0;  // machine::wait_for_interrupt calls
  machine::InterruptHandler handlers[machine::max_interrupt_handlers] = {};
  // Attached by the host; kept when the machine is reset.
  KeySource* key_source = nullptr;
  Display* display = nullptr;
  std::chrono::steady_clock::time_point last_tick{};
  int calls_since_clock = 0;  // note_activity reads the clock only now and then
};

// The machine's record is reached on every port access and service call, so it is a plain object
// rather than a function's static, which would be checked for its construction on every call.
extern MachineState machine_state;

// Reading the clock costs more than most services the program calls: it is read once in so many
// calls, which come far more often than every few microseconds while the program works.
constexpr int calls_per_clock_reading = 256;

// Ticks the display when its time has come (display.cpp).
void tick_display_when_due();

// Gives the display a chance to redraw; the services call it as the program works.
inline void note_activity() {
  MachineState& s = machine_state;
  if (s.display == nullptr || ++s.calls_since_clock < calls_per_clock_reading) return;
  tick_display_when_due();
}

// Sounds the bell: counted, and handed to the display.
void sound_bell();

// ---------------------------------------------------------------- the parts

namespace crtc {
constexpr std::uint8_t cursor_start = 0x0A;
constexpr std::uint8_t cursor_end = 0x0B;
constexpr std::uint8_t cursor_high = 0x0E;
constexpr std::uint8_t cursor_low = 0x0F;
void set(std::uint8_t index, std::uint8_t value);
std::uint8_t get(std::uint8_t index);
std::uint16_t cursor_offset();
void set_cursor_offset(std::uint16_t offset);
// Where the beam stands after the last read of the status port.
bool in_retrace();
int retraces_begun();
}  // namespace crtc

namespace video_bios {
// Interrupt 10h.
void request(machine::Registers& r);
// Mode set as AH=00h does it: mode number, bit 7 keeps the video memory.
void set_mode(std::uint8_t mode);
bool is_text_mode(std::uint8_t mode);
std::uint16_t segment_for_mode(std::uint8_t mode);
}  // namespace video_bios

namespace keyboard_bios {
// Interrupt 16h.
void request(machine::Registers& r);
// Program-load state: empty buffer, shift flags clear.
void reset();
// Puts a BIOS word at the end of the buffer; false (and the word is dropped) when it is full.
bool store(std::uint16_t word);
void clear();
int keys_waiting();
// The word at the buffer's head, and taking it out; only while keys_waiting() > 0.
std::uint16_t front();
void remove_front();
// Interrupt 28h: lets the key source wait while the buffer is empty.
void idle();
}  // namespace keyboard_bios

namespace dos {
// Program-load state of DOS: drives, current drive and directories, handles, counters, faults.
void reset(const Config& config);
// Interrupt 21h.
void request(machine::Registers& r);
// DOS's look at the BIOS break flag before request `function` (AH), as the BREAK setting asks:
// a flagged break is cleared, echoed as ^C and raises interrupt 23h; without a program handler
// there, DOS ends the program with exit code 0.
void take_pending_break(std::uint8_t function);
int file_requests();
int open_handles();
void fail_request(int n, std::uint16_t error_code);
void fail_function(std::uint8_t ah, std::uint16_t error_code);
void before_request(std::uint8_t ah, std::optional<std::uint8_t> al, std::function<void()> action);
std::string drive_directory(int drive);
std::string drive_problem(int drive);
std::vector<FileChange> dry_run_changes(int drive);
bool directory_exists(int drive, const std::string& dos_directory);
// What DOS does at the program's end: its files are closed, and the drives let go of what they
// hold (an image's last changes written, its lock released).
void release_drives();
void eject(int drive);
}  // namespace dos

}  // namespace emulator

#endif
