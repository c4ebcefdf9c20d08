// Fuzz target: console output of arbitrary bytes (control characters, line ends and bells
// among them) in an arbitrary window, video mode, text attribute and output path. Afterwards
// the cursor is on the screen and inside the window, and nothing outside the video page of the
// mode changed in the PC's memory, except the BIOS's cursor positions.
//
// Input: video mode choice, flags (direct video memory, retrace wait), the window's corners and
// the cursor's start as four bytes each taken modulo the screen, the attribute, then the bytes
// written, in pieces of at most one stream buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "emulator/emulator.h"
#include "emulator/testing/testing.h"
#include "fuzz_check.h"
#include "kwcrt/console_state.h"
#include "kwcrt/screen_output.h"
#include "machine/machine.h"
#include "runtime/program.h"
#include "runtime/text_file.h"

namespace {

constexpr std::uint32_t memory_size = 1u << 20;
constexpr std::uint32_t bios_cursor_positions = 0x450;  // eight pages, two bytes each
constexpr std::uint32_t bios_cursor_positions_end = 0x460;

// Taken before any input runs: the record is constant-initialised, so this is its load state.
const kwcrt::ConsoleState console_at_load = kwcrt::console;

struct ModeChoice {
  std::uint8_t mode;
  emulator::Adapter adapter;
  bool font_8x8;
};
const ModeChoice modes[] = {
    {3, emulator::Adapter::vga, false}, {7, emulator::Adapter::vga, false},
    {1, emulator::Adapter::vga, false}, {3, emulator::Adapter::vga, true},
    {3, emulator::Adapter::ega, true},  {3, emulator::Adapter::cga, false},
};

std::vector<std::uint8_t> before(memory_size);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 7) return 0;
  const ModeChoice& choice = modes[data[0] % (sizeof modes / sizeof modes[0])];
  emulator::Config config;
  config.adapter = choice.adapter;
  config.video_mode = choice.mode;
  emulator::Pc& pc = emulator::pc();
  pc.reset(config);
  pc.set_key_source(nullptr);
  kwcrt::console = console_at_load;
  runtime::exit_step = nullptr;
  runtime::output = runtime::FileVar{};
  if (choice.font_8x8) {
    kwcrt::set_video_mode(choice.mode | kwcrt::mode_font_8x8);
  } else {
    kwcrt::detect_video();
  }
  kwcrt::console.use_video_memory = data[1] & 1;
  kwcrt::console.retrace_wait = (data[1] >> 1) & 1;
  kwcrt::console.text_attribute = data[6];

  // The window: any rectangle of the screen, its top-left corner written directly as the
  // installer does.
  const emulator::Screen screen = pc.screen();
  const int rows = screen.rows, columns = screen.columns;
  const int top = data[2] % rows, left = data[3] % columns;
  const int bottom = top + data[4] % (rows - top), right = left + data[5] % (columns - left);
  kwcrt::console.window_top_left =
      kwcrt::cell_pos(static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(left));
  kwcrt::console.window_bottom_right =
      kwcrt::cell_pos(static_cast<std::uint8_t>(bottom), static_cast<std::uint8_t>(right));
  // The cursor starts in the window, as every operation before an output leaves it.
  std::size_t at = 7;
  const std::uint8_t column = at < size ? data[at++] : 0, row = at < size ? data[at++] : 0;
  kwcrt::set_cursor_in_window(static_cast<std::uint8_t>(1 + column % (right - left + 1)),
                              static_cast<std::uint8_t>(1 + row % (bottom - top + 1)));

  const std::uint32_t page_start = (choice.mode == 7 ? 0xB000u : 0xB800u) << 4;
  const std::uint32_t page_end = page_start + static_cast<std::uint32_t>(rows * columns * 2);
  std::memcpy(before.data(), emulator::testing::memory(), memory_size);

  static runtime::FileVar stream;
  kwcrt::connect_console_stream(stream);
  stream.mode = runtime::FileMode::writing;
  kwcrt::console_open(stream);
  do {
    const std::size_t piece = std::min<std::size_t>(size - at, stream.capacity);
    std::memcpy(stream.buffer, data + at, piece);
    stream.position = static_cast<std::uint16_t>(piece);
    stream.flush(stream);
    at += piece;
  } while (at < size);

  const emulator::Screen after = pc.screen();
  FUZZ_REQUIRE(after.rows == rows && after.columns == columns);
  FUZZ_REQUIRE(after.cursor_row >= top && after.cursor_row <= bottom);
  FUZZ_REQUIRE(after.cursor_column >= left && after.cursor_column <= right);
  const std::uint16_t bios_cursor = machine::read_word(0x40, 0x50);
  FUZZ_REQUIRE((bios_cursor >> 8) == after.cursor_row &&
               (bios_cursor & 0xFF) == after.cursor_column);
  const std::uint8_t* now = emulator::testing::memory();
  auto unchanged = [&](std::uint32_t from, std::uint32_t to) {
    return std::memcmp(now + from, before.data() + from, to - from) == 0;
  };
  FUZZ_REQUIRE(unchanged(0, bios_cursor_positions));
  FUZZ_REQUIRE(unchanged(bios_cursor_positions_end, page_start));
  FUZZ_REQUIRE(unchanged(page_end, memory_size));
  // Outside the window the screen is as it was.
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (row >= top && row <= bottom && column >= left && column <= right) continue;
      const std::uint32_t cell =
          page_start + static_cast<std::uint32_t>((row * columns + column) * 2);
      FUZZ_REQUIRE(now[cell] == before[cell] && now[cell + 1] == before[cell + 1]);
    }
  }
  return 0;
}
