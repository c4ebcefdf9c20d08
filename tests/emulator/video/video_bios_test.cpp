// The video BIOS (interrupt 10h): scrolling, teletype, cursor, modes and cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "emulator/test_machine.h"
#include "emulator/testing/testing.h"
#include "emulator/video/video.h"
#include "emulator/video/video_state.h"
#include "machine/machine.h"

namespace emulator {
namespace {

using namespace emulator::testing;

// Exercises the video BIOS with register sets as a program would pass them, and checks the result
// in the returned registers, the BIOS data area at segment 40h, the CRT controller and the Screen
// taken from pc(). The fixture resets the machine before each test, and tests that run a table of
// cases reset it again for each case, since cursor, mode and cells would otherwise carry over.
// Rows and columns travel as one word, row in the high byte. A Screen is taken anew after a call,
// as an earlier one keeps the old state.
class VideoBios : public ::testing::Test {
 protected:
  void SetUp() override { fresh_machine(); }
};

// Puts "0", "1", ... "9" at column 0 of rows 0 to 9, attribute 07h.
void number_rows() {
  for (int row = 0; row < 10; ++row)
    put_cell(row, 0, static_cast<std::uint8_t>('0' + row), 0x07);
}

// Reads column 0 from top to bottom as one string, so a scroll can be compared with a literal.
std::string column_0(int rows) {
  const Screen screen = pc().screen();
  std::string text;
  for (int row = 0; row < rows; ++row)
    text.push_back(static_cast<char>(screen.at(row, 0).character));
  return text;
}

// Function 06h moves rows up and 07h down. With one line, rows 2 to 6 go from "23456" to "3456 "
// or to " 2345". A count of 0, or one that reaches the height of 5, blanks the whole rectangle.
TEST_F(VideoBios, ScrollMovesTheRectangleAndBlanksWithTheGivenAttribute) {
  struct Case {
    std::uint8_t ah, lines;
    const char* column_0;  // rows 0 to 9 afterwards; the rectangle is rows 2 to 6
  } cases[] = {
      {0x06, 1, "013456 789"}, {0x06, 2, "01456  789"}, {0x06, 0, "01     789"},
      {0x06, 5, "01     789"}, {0x06, 9, "01     789"}, {0x07, 1, "01 2345789"},
      {0x07, 3, "01   23789"}, {0x07, 0, "01     789"},
  };
  for (const Case& c : cases) {
    fresh_machine();
    number_rows();
    machine::Registers r = with_ax(static_cast<std::uint16_t>(c.ah << 8 | c.lines));
    r.bh = 0x1E;
    r.cx = 0x0200;  // row 2, column 0
    r.dx = 0x0604;  // row 6, column 4
    video(r);
    EXPECT_EQ(column_0(10), c.column_0) << int(c.ah) << " " << int(c.lines);
    const Screen screen = pc().screen();
    for (int row = 2; row <= 6; ++row) {
      // A space in the expected string marks a blanked row, which takes the attribute from BH;
      // rows that moved keep their own 07h. Column 4 is the last one inside the rectangle and
      // column 5 the first outside.
      const std::uint8_t inside = c.column_0[row] == ' ' ? 0x1E : 0x07;
      EXPECT_EQ(screen.at(row, 4).attribute, inside) << row;
      EXPECT_EQ(screen.at(row, 5).attribute, 0x07) << "outside the rectangle";
    }
  }
}

// The corners are row 24, column 0 and row 255, column 255. Cut to the screen, this leaves the
// bottom row alone, so row 23 must stay as it was.
TEST_F(VideoBios, ScrollCutsARectangleReachingPastTheScreen) {
  put_cell(24, 79, 'X', 0x07);
  machine::Registers r = with_ax(0x0600);
  r.bh = 0x70;
  r.cx = 0x1800;
  r.dx = 0xFFFF;
  video(r);
  EXPECT_EQ(pc().screen().at(24, 79), (Cell{' ', 0x70}));
  EXPECT_EQ(pc().screen().at(23, 79), (Cell{' ', 0x07}));
}

TEST_F(VideoBios, TeletypeBellCountsAndWritesNothing) {
  struct Recorder : Display {
    int bells = 0;
    void bell() override { ++bells; }
  } display;
  pc().set_display(&display);
  set_cursor(3, 7);
  // Kept to show that the two bells change no cell; the cursor is checked separately below.
  const Screen before = pc().screen();
  video(with_ax(0x0E07));
  video(with_ax(0x0E07));
  const Screen after = pc().screen();
  EXPECT_EQ(emulator::testing::bell_count(), 2);
  EXPECT_EQ(display.bells, 2);
  EXPECT_EQ(after.cells, before.cells);
  EXPECT_EQ(call(0x10, with_ax(0x0300)).dx, 0x0307);
}

// A character in column 79 moves on to the next row, 0400h. Backspace stops at column 0, carriage
// return keeps the row and line feed keeps the column. On row 24 the row stays at 18h, since the
// screen scrolls instead.
TEST_F(VideoBios, TeletypeMovesAsTheBiosTeletypeDoes) {
  struct Case {
    std::uint8_t row, column, character;
    std::uint16_t cursor_after;
  } cases[] = {
      {3, 7, 'A', 0x0308},  {3, 79, 'A', 0x0400}, {3, 7, 0x08, 0x0306},  {3, 0, 0x08, 0x0300},
      {3, 7, 0x0D, 0x0300}, {3, 7, 0x0A, 0x0407}, {24, 7, 0x0A, 0x1807}, {24, 79, 'A', 0x1800},
  };
  for (const Case& c : cases) {
    fresh_machine();
    set_cursor(c.row, c.column);
    video(with_ax(static_cast<std::uint16_t>(0x0E00 | c.character)));
    EXPECT_EQ(call(0x10, with_ax(0x0300)).dx, c.cursor_after) << int(c.character);
  }
}

// The line feed moves every row up by one, so 'B' goes from row 1 to row 0 and 'Z' from row 24 to
// row 23, and the bottom row comes in blank.
TEST_F(VideoBios, TeletypeOnTheBottomRowScrollsTheScreen) {
  put_cell(1, 0, 'B', 0x07);
  put_cell(24, 10, 'Z', 0x07);
  set_cursor(24, 10);
  video(with_ax(0x0E0A));
  const Screen screen = pc().screen();
  EXPECT_EQ(screen.at(0, 0).character, 'B');
  EXPECT_EQ(screen.at(23, 10).character, 'Z');
  EXPECT_EQ(screen.at(24, 10).character, ' ');
}

// Teletype output replaces the character and leaves the 4Fh already in the cell.
TEST_F(VideoBios, TeletypeKeepsTheCellsAttribute) {
  put_cell(2, 2, ' ', 0x4F);
  set_cursor(2, 2);
  video(with_ax(0x0E41));
  EXPECT_EQ(pc().screen().at(2, 2), (Cell{'A', 0x4F}));
}

// Three cells from column 78 fill columns 78 and 79 and then column 0 of row 6. The cursor must
// still read 054Eh, row 5 and column 78.
TEST_F(VideoBios, WriteCellsLeavesTheCursorAndFollowsOnAcrossRows) {
  set_cursor(5, 78);
  machine::Registers r = with_ax(0x0941);
  r.bl = 0x1F;
  r.cx = 3;
  video(r);
  const Screen screen = pc().screen();
  EXPECT_EQ(screen.at(5, 78), (Cell{'A', 0x1F}));
  EXPECT_EQ(screen.at(5, 79), (Cell{'A', 0x1F}));
  EXPECT_EQ(screen.at(6, 0), (Cell{'A', 0x1F}));
  EXPECT_EQ(screen.at(6, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(call(0x10, with_ax(0x0300)).dx, 0x054E);
  EXPECT_EQ(screen.cursor_row, 5);
  EXPECT_EQ(screen.cursor_column, 78);
}

// Ten cells are asked for where one is left. Offset 4000 is 25 * 80 * 2, the first cell behind the
// page, and must keep its blank.
TEST_F(VideoBios, WriteCellsStopsAtTheEndOfThePage) {
  set_cursor(24, 79);
  machine::Registers r = with_ax(0x0958);
  r.bl = 0x1F;
  r.cx = 10;
  video(r);
  EXPECT_EQ(pc().screen().at(24, 79), (Cell{'X', 0x1F}));
  EXPECT_EQ(machine::read_word(0xB800, 4000), 0x0720) << "the cell after the page";
}

TEST_F(VideoBios, ReadCellGivesCharacterAndAttributeUnderTheCursor) {
  put_cell(7, 9, 'Q', 0x8F);
  set_cursor(7, 9);
  const machine::Registers r = video(with_ax(0x0800));
  EXPECT_EQ(r.ah, 0x8F);
  EXPECT_EQ(r.al, 'Q');
}

// Each page has its own cursor word in the data area, at 50h + 2 * page. Setting page 1 must leave
// page 0 at 0C22h, row 12 and column 34.
TEST_F(VideoBios, CursorSetAndGetByPage) {
  set_cursor(12, 34);
  machine::Registers page_1 = with_ax(0x0200);
  page_1.bh = 1;
  page_1.dx = 0x0102;
  video(page_1);
  EXPECT_EQ(video(with_ax(0x0300)).dx, 0x0C22);
  machine::Registers get_1 = with_ax(0x0300);
  get_1.bh = 1;
  EXPECT_EQ(video(get_1).dx, 0x0102);
  EXPECT_EQ(video(with_ax(0x0300)).cx, 0x0607);
  EXPECT_EQ(machine::read_word(0x40, 0x50), 0x0C22);
  EXPECT_EQ(machine::read_word(0x40, 0x52), 0x0102);
}

// The controller holds the cursor as a cell offset split over registers 0Eh and 0Fh. Row 12,
// column 34 gives 994 = 03E2h, so 03h and E2h. The row factor follows the mode's width: 40 in mode
// 1.
TEST_F(VideoBios, SetCursorProgramsTheCrtcCursorRegisters) {
  struct Case {
    std::uint8_t mode, row, column;
    std::uint16_t port;
    std::uint16_t offset;
  } cases[] = {
      {3, 0, 0, 0x3D4, 0},          {3, 12, 34, 0x3D4, 12 * 80 + 34},
      {3, 24, 79, 0x3D4, 1999},     {1, 10, 5, 0x3D4, 10 * 40 + 5},
      {7, 3, 4, 0x3B4, 3 * 80 + 4},
  };
  for (const Case& c : cases) {
    fresh_machine();
    // The mode number alone in AX leaves AH at 0, which is the mode-set function.
    video(with_ax(c.mode));
    set_cursor(c.row, c.column);
    EXPECT_EQ(machine::read_word(0x40, 0x63), c.port);
    // The port from the data area takes the register number, and the port after it gives the
    // value.
    machine::port_out(c.port, 0x0E);
    const int high = machine::port_in(static_cast<std::uint16_t>(c.port + 1));
    machine::port_out(c.port, 0x0F);
    const int low = machine::port_in(static_cast<std::uint16_t>(c.port + 1));
    EXPECT_EQ(high << 8 | low, c.offset) << int(c.mode);
    EXPECT_EQ(pc().screen().cursor_row, c.row);
    EXPECT_EQ(pc().screen().cursor_column, c.column);
  }
}

// All that a video BIOS call can leave behind: memory (the BIOS data and the cells), the CRT
// controller's index and registers, and the registers it returns.
struct VideoCallTrace {
  std::vector<std::uint8_t> memory;
  std::uint8_t crtc_index;
  std::vector<std::uint8_t> crtc_registers;
  machine::Registers r;
};

// Copies the whole 1 MiB image and the registers, because the next run resets the same machine and
// would change them under a pointer.
VideoCallTrace trace_of(const machine::Registers& r) {
  const Crtc& crtc = video_state.crtc;
  return VideoCallTrace{
      std::vector<std::uint8_t>(memory(), memory() + 0x100000), crtc.index,
      std::vector<std::uint8_t>(std::begin(crtc.registers), std::end(crtc.registers)), r};
}

// Interrupt 10h takes the set-cursor call to its service without the dispatch on AH, since the
// program makes it for every line it counts; the machine must come out of it as from the dispatch.
TEST_F(VideoBios, SetCursorThroughTheInterruptLeavesWhatTheDispatchLeaves) {
  struct Case {
    const char* what;
    std::uint8_t mode, active_page, page, row, column;
  } cases[] = {
      {"colour text", 3, 0, 0, 12, 34},       {"the last cell", 3, 0, 0, 24, 79},
      {"40 columns", 1, 0, 0, 10, 5},         {"monochrome", 7, 0, 0, 3, 4},
      {"a page not shown", 3, 0, 2, 5, 6},    {"the page shown is 2", 3, 2, 2, 5, 6},
      {"page number above 7", 3, 1, 9, 1, 1}, {"beyond the screen", 3, 0, 0, 200, 250},
      {"graphics mode", 0x13, 0, 0, 7, 8},
  };
  // Both ways start from an equal reset machine and equal registers, so any difference in the
  // traces comes from the way the call was taken.
  auto run = [](const Case& c, bool through_interrupt) {
    fresh_machine();
    video(with_ax(c.mode));
    // Written straight to the data area, so the page shown can be chosen without a further BIOS
    // call.
    machine::write_byte(0x40, 0x62, c.active_page);
    // A known index that differs from the cursor registers, so what each way leaves in it can be
    // compared.
    video_state.crtc.index = 0x05;
    // AL, BL, CX, SI and DI get values of their own, so a path that changes one of them shows up
    // in the trace.
    machine::Registers r = with_ax(0x0277);
    r.bh = c.page;
    r.bl = 0x1E;
    r.cx = 0x1234;
    r.dh = c.row;
    r.dl = c.column;
    r.si = 0x5678;
    r.di = 0x9ABC;
    if (through_interrupt) {
      machine::call_interrupt(0x10, r);
    } else {
      // What the interrupt does before its dispatch: the segments not given are the program's.
      r.ds = r.es = machine::program_prefix_segment();
      video_bios::request(r);
    }
    return trace_of(r);
  };
  for (const Case& c : cases) {
    const VideoCallTrace dispatched = run(c, false);
    const VideoCallTrace interrupt = run(c, true);
    EXPECT_TRUE(interrupt.memory == dispatched.memory) << c.what;
    EXPECT_EQ(interrupt.crtc_index, dispatched.crtc_index) << c.what;
    EXPECT_EQ(interrupt.crtc_registers, dispatched.crtc_registers) << c.what;
    const machine::Registers& a = interrupt.r;
    const machine::Registers& b = dispatched.r;
    // One list for all registers and both flags keeps the comparison to a single check per case.
    EXPECT_EQ(std::vector<int>({a.ax, a.bx, a.cx, a.dx, a.si, a.di, a.ds, a.es, a.carry, a.zero}),
              std::vector<int>({b.ax, b.bx, b.cx, b.dx, b.si, b.di, b.ds, b.es, b.carry, b.zero}))
        << c.what;
  }
}

// CX = 2000h sets bit 5 of the start line, which hides the cursor; 0007h has it clear and shows it
// again. The shape must read back unchanged from the data area and from function 03h.
TEST_F(VideoBios, CursorShapeGoesToTheDataAreaAndTheCrtc) {
  machine::Registers r = with_ax(0x0103);
  r.cx = 0x2000;
  video(r);
  EXPECT_EQ(machine::read_word(0x40, 0x60), 0x2000);
  EXPECT_EQ(video(with_ax(0x0300)).cx, 0x2000);
  EXPECT_FALSE(pc().screen().cursor_visible);
  r.cx = 0x0007;
  video(r);
  EXPECT_TRUE(pc().screen().cursor_visible);
}

TEST_F(VideoBios, ModeSetGivesTheModesGeometry) {
  struct Case {
    std::uint8_t mode;
    bool text;
    int columns;
    std::uint16_t segment;
    std::uint16_t cursor_shape;
  } cases[] = {
      {0, true, 40, 0xB800, 0x0607}, {1, true, 40, 0xB800, 0x0607}, {2, true, 80, 0xB800, 0x0607},
      {3, true, 80, 0xB800, 0x0607}, {7, true, 80, 0xB000, 0x0B0C}, {0x12, false, 80, 0, 0x0607},
      {0x13, false, 40, 0, 0x0607},
  };
  for (const Case& c : cases) {
    fresh_machine();
    // Moves the cursor away first, so that 0 after the mode set proves that the mode set sends it
    // home.
    set_cursor(5, 5);
    video(with_ax(c.mode));
    const machine::Registers mode = video(with_ax(0x0F00));
    EXPECT_EQ(mode.al, c.mode);
    EXPECT_EQ(mode.ah, c.columns);
    EXPECT_EQ(mode.bh, 0);
    const Screen screen = pc().screen();
    EXPECT_EQ(screen.text_mode, c.text) << int(c.mode);
    EXPECT_EQ(screen.columns, c.columns);
    EXPECT_EQ(screen.rows, 25);
    EXPECT_EQ(video(with_ax(0x0300)).dx, 0);
    EXPECT_EQ(video(with_ax(0x0300)).cx, c.cursor_shape);
    // Graphics modes have no cells, so the segment in their table entries is not used.
    if (c.text) {
      EXPECT_EQ(screen.cells.size(), static_cast<std::size_t>(25 * c.columns));
      EXPECT_EQ(machine::read_word(c.segment, 0), 0x0720);
      EXPECT_EQ(screen.at(24, c.columns - 1), (Cell{' ', 0x07}));
    } else {
      EXPECT_TRUE(screen.cells.empty());
    }
  }
}

// 83h is mode 3 with bit 7 set: the cell survives and function 0Fh reports the bit as well. The
// plain mode set that follows clears the screen.
TEST_F(VideoBios, ModeSetWithBit7KeepsTheVideoMemory) {
  put_cell(0, 0, 'K', 0x1F);
  video(with_ax(0x0083));
  EXPECT_EQ(pc().screen().at(0, 0), (Cell{'K', 0x1F}));
  EXPECT_EQ(video(with_ax(0x0F00)).al, 0x83);
  video(with_ax(0x0003));
  EXPECT_EQ(pc().screen().at(0, 0), (Cell{' ', 0x07}));
}

// The program's row probe: DL preset to 0, then AX=1130h.
int last_row_reported() {
  machine::Registers r = with_ax(0x1130);
  r.bh = 0;
  r.dl = 0;
  return video(r).dl;
}

// Rows follow from scan lines divided by the font height: 400 / 8 is 50 on the VGA, and 350 / 8
// leaves 43 full rows on the EGA. The CGA leaves DL at its preset 0 and ignores the font call, so
// its screen stays at 25 rows.
TEST_F(VideoBios, RowCountThroughCharacterSetInformation) {
  struct Case {
    Adapter adapter;
    int last_row_before, last_row_after_8x8_font, rows_after;
  } cases[] = {
      {Adapter::vga, 24, 49, 50},
      {Adapter::ega, 24, 42, 43},
      {Adapter::cga, 0, 0, 25},
  };
  for (const Case& c : cases) {
    fresh_machine(config_with(c.adapter));
    EXPECT_EQ(last_row_reported(), c.last_row_before);
    machine::Registers font = with_ax(0x1112);
    font.bl = 0;
    video(font);
    EXPECT_EQ(last_row_reported(), c.last_row_after_8x8_font);
    EXPECT_EQ(pc().screen().rows, c.rows_after);
    EXPECT_EQ(pc().screen().cells.size(), static_cast<std::size_t>(c.rows_after * 80));
    video(with_ax(0x0003));
    EXPECT_EQ(pc().screen().rows, 25) << "a mode set brings back 25 rows";
  }
}

// CX and ES start with marker values. They come back unchanged on the CGA, which does not answer
// this function.
TEST_F(VideoBios, CharacterSetInformationGivesTheCharacterHeightAndAFontInTheRom) {
  struct Case {
    Adapter adapter;
    std::uint16_t cx;
    std::uint16_t es;
  } cases[] = {
      {Adapter::vga, 16, 0xC000}, {Adapter::ega, 14, 0xC000}, {Adapter::cga, 0x1234, 0x5678}};
  for (const Case& c : cases) {
    fresh_machine(config_with(c.adapter));
    machine::Registers r = with_ax(0x1130);
    r.cx = 0x1234;
    r.es = 0x5678;
    // Marks ES as supplied by the caller; otherwise the interrupt would fill in the program's own
    // segment and the CGA case would not see 5678h.
    r.es_given = true;
    const machine::Registers out = video(r);
    EXPECT_EQ(out.cx, c.cx);
    EXPECT_EQ(out.es, c.es);
  }
}

TEST_F(VideoBios, AlternatePrintScreenReplacesVector05OnEgaAndVga) {
  struct Case {
    Adapter adapter;
    bool replaced;
  } cases[] = {{Adapter::vga, true}, {Adapter::ega, true}, {Adapter::cga, false}};
  for (const Case& c : cases) {
    fresh_machine(config_with(c.adapter));
    // Joins segment and offset of vector 05h, stored at 5 * 4 + 2 = 16h and 14h, into one number,
    // so a change in either half is noticed.
    const std::uint32_t before = machine::read_word(0, 0x16) << 16 | machine::read_word(0, 0x14);
    machine::Registers r = with_ax(0x1200);
    r.bl = 0x20;
    video(r);
    const std::uint32_t after = machine::read_word(0, 0x16) << 16 | machine::read_word(0, 0x14);
    EXPECT_EQ(after != before, c.replaced);
    EXPECT_EQ(before >> 16, 0xF000u);
  }
}

// AX = 004Fh reports success and 014Fh failure. The row probe gives the last row, 59, not the
// count of 60.
TEST_F(VideoBios, VesaTextMode108hIsEightyColumnsBySixtyRows) {
  machine::Registers r = with_ax(0x4F02);
  r.bx = 0x0108;
  EXPECT_EQ(video(r).ax, 0x004F);
  const Screen s = pc().screen();
  EXPECT_TRUE(s.text_mode);
  EXPECT_EQ(s.rows, 60);
  EXPECT_EQ(s.columns, 80);
  machine::Registers info = with_ax(0x1130);
  EXPECT_EQ(video(info).dl, 59);
  fresh_machine(config_with(Adapter::ega));
  // video takes its registers by value, so r still holds the request made above.
  EXPECT_EQ(video(r).ax, 0x014F) << "only the VGA has it";
}

// AL comes back as 12h where the choice is supported and keeps its old value elsewhere. On the
// VGA, choices 0, 1 and 2 stand for 200, 350 and 400 scan lines, which the 8-line font turns into
// 25, 43 and 50 rows.
TEST_F(VideoBios, ScanLineChoiceSetsTheRowsOfTheNextTextModeOnAVga) {
  struct Case {
    Adapter adapter;
    std::uint8_t choice;
    int rows_with_8x8_font;
  } cases[] = {{Adapter::vga, 0, 25},
               {Adapter::vga, 1, 43},
               {Adapter::vga, 2, 50},
               {Adapter::ega, 0, 43},
               {Adapter::cga, 0, 25}};
  for (const Case& c : cases) {
    fresh_machine(config_with(c.adapter));
    machine::Registers r = with_ax(static_cast<std::uint16_t>(0x1200 | c.choice));
    r.bl = 0x30;
    EXPECT_EQ(video(r).al, c.adapter == Adapter::vga ? 0x12 : c.choice);
    // The choice takes effect with this mode set, so it has to come between the choice and the
    // font call.
    video(with_ax(0x0003));
    EXPECT_EQ(pc().screen().rows, 25);
    video(with_ax(0x1112));
    EXPECT_EQ(pc().screen().rows, c.rows_with_8x8_font) << "choice " << int{c.choice};
  }
}

// A refused mode must leave both the current mode and the video memory alone, so the program can
// carry on with the screen it had.
TEST_F(VideoBios, VesaModeSetIsRefusedAndChangesNothing) {
  put_cell(0, 0, 'V', 0x07);
  machine::Registers r = with_ax(0x4F02);
  r.bx = 0x0103;
  EXPECT_EQ(video(r).ax, 0x014F);
  EXPECT_EQ(video(with_ax(0x0F00)).al, 3);
  EXPECT_EQ(pc().screen().at(0, 0).character, 'V');
}

}  // namespace
}  // namespace emulator
