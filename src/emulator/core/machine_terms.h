// What the emulated PC and its host speak of: the machine's configuration and drives, the screen,
// key events and key sources, displays, and how a run ends. The machine itself, as the host
// reaches it, is emulator/emulator.h; the rooms of the PC share these terms.
#ifndef QUORVEL_EMULATOR_CORE_MACHINE_TERMS_H
#define QUORVEL_EMULATOR_CORE_MACHINE_TERMS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace emulator {

// ---------------------------------------------------------------- configuration

enum class Adapter {
  vga,  // AX=1130h answers the last row; the 8x8 font gives 50 rows
  ega,  // the same with 43 rows
  cga,  // an older adapter: no character-set service, DL stays 0
};

enum class DriveKind {
  absent,     // no such drive: DOS answers "invalid drive" / "path not found"
  no_medium,  // a floppy drive without a diskette: every access is a "not ready" critical error
  directory,  // a host directory
  image,      // a FAT volume in a disk image file
  device,     // a FAT volume on a host block device: a whole disk with an MBR, or a partition
};

// What a drive holds, as the options say it once: the kind, its host path and, for an image, the
// partition. The drives are built from this alone.
struct DriveConfig {
  DriveKind kind = DriveKind::absent;
  // For DriveKind::directory the host directory; for DriveKind::image the image file; for
  // DriveKind::device the block device.
  std::string host_path;
  bool write_protected = false;
  std::string current_directory;  // DOS form without drive and leading backslash, e.g. "TARPIN"
  // DriveKind::image and device: partition N (1 to 4) of a hard disk; 0 the first primary FAT
  // partition, or the volume of an image without partition table.
  int partition = 0;
  // How every message names the medium: as the command line gave it, with its partition
  // ("d03.img:1"); the host path when nothing else was given (shown_name).
  std::string name{};

  const std::string& shown_name() const { return name.empty() ? host_path : name; }
};

constexpr int drive_count = 3;  // A:, B:, C:

struct Config {
  std::uint8_t machine_id = 0xFC;  // the byte at F000:FFFE
  Adapter adapter = Adapter::vga;
  bool enhanced_keyboard = true;  // the BIOS has functions 10h, 11h, 12h
  std::uint8_t video_mode = 3;    // BIOS video mode at start
  DriveConfig drives[drive_count] = {
      {DriveKind::no_medium, {}, false, {}},
      {DriveKind::no_medium, {}, false, {}},
      {DriveKind::absent, {}, false, {}},
  };
  std::uint8_t current_drive = 2;  // 0 = A
  std::string command_tail;        // the text after the program's name, as DOS stores it
  // DOS's BREAK setting. ON: DOS looks at the BIOS break flag at the start of every request
  // (except get and set vector); OFF: only at the console requests 01h to 0Ch.
  bool break_on = true;
  // When not empty: the current drive's current directory as host names below its directory
  // ("tools/tarpin-install-2024"), taking the place of that drive's `current_directory`. DOS then
  // knows it by the DOS names the drive gives those host names, aliases included.
  std::string host_current_directory;
  // Every drive is overlaid: what the program changes is kept in memory and the drives are only
  // read (emulator/dry_run.h tells the changes).
  bool dry_run = false;
};

// ---------------------------------------------------------------- screen

// The text mode of a monochrome adapter; the other text modes are colour ones.
constexpr std::uint8_t monochrome_text_mode = 7;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

// What the display shows at one moment: page 0 of the current text mode, and the hardware cursor.
struct Screen {
  std::uint8_t video_mode = 3;
  bool text_mode = true;
  int rows = 25;
  int columns = 80;
  std::vector<Cell> cells;  // rows * columns, row by row; empty when not a text mode
  int cursor_row = 0;       // from the CRT controller's cursor registers
  int cursor_column = 0;
  bool cursor_visible = true;  // from the cursor shape (start line bit 5, or start > end)

  const Cell& at(int row, int column) const { return cells[row * columns + column]; }
  // Attributes mean underline, bright and reverse rather than colours.
  bool monochrome() const { return video_mode == monochrome_text_mode; }
  // The characters of one row as code page 437 bytes.
  std::string row_text(int row) const;
  // Every row's characters, each row followed by '\n'.
  std::string text() const;
};

// ---------------------------------------------------------------- keyboard

// One thing a user can do at the keyboard.
struct KeyEvent {
  enum class Kind {
    key,         // a key whose BIOS word (scan code high, character low) goes into the buffer
    insert,      // Ins: toggles bit 7 of 0040:0017 and stores the key
    ctrl_break,  // stores 0000h and raises interrupt 1Bh
  };
  Kind kind = Kind::key;
  std::uint16_t bios_word = 0;
};

namespace keys {
// A printable or control character as the US keyboard produces it (scan code of its key).
KeyEvent character(std::uint8_t c);
// A key given by its BIOS word: scan code high, character low.
KeyEvent bios(std::uint16_t word);
// A string typed character by character.
std::vector<KeyEvent> text(const std::string& s);
extern const KeyEvent enter, escape, backspace, tab;
extern const KeyEvent left, right, up, down, home, end, page_up, page_down, del;  // numeric pad
extern const KeyEvent grey_left, grey_right, grey_home, grey_end, grey_del;  // cursor block (E0h)
extern const KeyEvent ctrl_left, ctrl_right;
extern const KeyEvent insert, ctrl_break;
KeyEvent function_key(int n);         // F1 to F12
KeyEvent alt_numpad(std::uint8_t c);  // Alt with digits on the numeric pad: scan byte 0
KeyEvent ctrl(char letter);           // Ctrl with a letter: the control character
}  // namespace keys

// Where keys come from when the keyboard buffer is empty.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The program polled an empty buffer and goes on; must not block.
  virtual void poll() {}
  // The program waits for a key (DOS idle interrupt 28h, or a BIOS read of an empty buffer);
  // may block until a key comes, and delivers it with Pc::type.
  virtual void wait() = 0;
};

// ---------------------------------------------------------------- display

// Told about what the user should see and hear.
class Display {
 public:
  virtual ~Display() = default;
  virtual void bell() {}
  // Called now and then while the program runs (at least every few milliseconds of program work),
  // so that the display can redraw several times a second without a key wait.
  virtual void tick() {}
};

// ---------------------------------------------------------------- the end of a run

// The exit code of a process whose run could not go on (RunEnd, from Pc::run).
constexpr int abandoned_run_exit_code = 125;

// How a run of the program ended, as Pc::run hands it back.
struct RunEnd {
  // The program ended through DOS 4Ch (or DOS ended it on a break); otherwise the machine gave
  // up (a key wait with no source of keys, more interrupt handlers than it holds) and `why` says
  // why, with abandoned_run_exit_code.
  bool program_ended = false;
  int exit_code = abandoned_run_exit_code;
  std::string why;
};

}  // namespace emulator

#endif
