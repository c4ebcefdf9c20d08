// The scenario harness on small program entries: what a run shows, leaves on the drives and
// reports, and that every run starts from program-load state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "machine/machine.h"
#include "runtime/dos_call.h"
#include "runtime/program.h"
#include "runtime/text_file.h"
#include "scenario.h"

namespace {

namespace keys = emulator::keys;
using tests::Result;
using tests::Scenario;

// Runs small entry functions as emulated programs with tests::run and checks the Result: screens,
// exit code, files, attributes and counts. The entries work through interrupts, DOS calls and
// video memory, and mostly report through their exit code, because a run does not share its
// variables with the test. A test starts from with_drive_c, adds keys, files, settings or faults
// to the Scenario, and then runs it. Some entries hang or crash on purpose, to show how the
// harness reports that.
constexpr std::uint16_t colour_video = 0xB800;

// A text cell is two bytes, the character low and the attribute high: column 3 lies at offset 6,
// and 'i' is stored as 0x1E69. Casting to uint8_t first keeps a character above 0x7F from
// spreading its sign into the attribute.
void show(int column, char c) {
  machine::write_word(colour_video, static_cast<std::uint16_t>(2 * column),
                      static_cast<std::uint16_t>(0x1E00 | static_cast<std::uint8_t>(c)));
}

// Function 0 of interrupt 16h waits until a key is there. The harness takes a screen at each such
// wait.
std::uint8_t read_key_character() {
  machine::Registers r{};
  r.ah = 0x00;
  machine::call_interrupt(0x16, r);
  return r.al;
}

// Shows "> ", then every key's character after it until Enter; writes what was typed into
// C:\TYPED.TXT and ends with the number of characters typed.
void echo_keys() {
  show(0, '>');
  // Column 1 stays blank after the prompt. Since typing starts at 2, column - 2 is the number of
  // characters typed.
  int column = 2;
  for (;;) {
    std::uint8_t c = read_key_character();
    if (c == '\r') break;
    show(column++, static_cast<char>(c));
  }
  static runtime::FileVar typed;
  runtime::bind(typed, "C:\\TYPED.TXT");
  if (runtime::open_for_writing(typed) != 0) runtime::end_program(200);
  for (int i = 2; i < column; ++i) {
    // Reads the characters back from video memory, so the file shows what was on the screen.
    char c = static_cast<char>(machine::read_byte(colour_video, static_cast<std::uint16_t>(2 * i)));
    static_cast<void>(runtime::write_item(typed, c));
  }
  if (runtime::close(typed) != 0) runtime::end_program(201);
  runtime::end_program(static_cast<std::uint8_t>(column - 2));
}

int runs_in_this_process = 0;

// Ends with the number of runs this process has seen, so a fresh process always gives 1.
void count_runs() {
  ++runs_in_this_process;
  runtime::end_program(static_cast<std::uint8_t>(runs_in_this_process));
}

// Has no way out of its own; the run ends when the scenario has no more keys to give.
void wait_for_keys_forever() {
  for (;;)
    read_key_character();
}

void run_forever() {
  // volatile makes each round a visible effect. Without one, the compiler may assume that the loop
  // ends and remove it.
  volatile int spin = 0;
  for (;;)
    spin = spin + 1;
}

// Sanitizers turn a segmentation fault into an ordinary exit; an abort stays a signal.
void crash() {
  std::abort();
}

// Function 0Eh of interrupt 10h writes a character as a teletype would, and character 7 rings the
// bell. The entry returns without calling end_program, which its test expects to count as an
// ordinary end with exit code 0.
void ring_the_bell() {
  machine::Registers r{};
  r.ax = 0x0E07;
  machine::call_interrupt(0x10, r);
}

// Ends with the DOS attributes of C:\MARKED (0xFF when they cannot be read).
void report_attributes() {
  static const char name[] = "C:\\MARKED";
  machine::Registers r{};
  r.ax = 0x4300;
  // The cast is there because dx_pointer does not point to const; reading attributes leaves the
  // name as it is.
  r.dx_pointer = const_cast<char*>(name);
  runtime::dos_call(r);
  runtime::end_program(r.carry ? 0xFF : static_cast<std::uint8_t>(r.cx));
}

// Ends with the DOS error of opening C:\THERE.TXT, 0 when it opened.
void open_a_file() {
  static runtime::FileVar f;
  runtime::bind(f, "C:\\THERE.TXT");
  uint16_t error = runtime::open_for_reading(f);
  runtime::end_program(static_cast<std::uint8_t>(error));
}

// Entries that end with what the program sees of one setting.
void end_with_video_mode() {
  // The BIOS keeps the current video mode in this byte of its data area.
  runtime::end_program(machine::read_byte(0x0040, 0x0049));
}
void end_with_machine_id() {
  // The machine's model byte, near the end of the BIOS ROM.
  runtime::end_program(machine::read_byte(0xF000, 0xFFFE));
}
void end_with_current_drive() {
  machine::Registers r{};
  // Function 19h gives the current drive in AL, counting from 0 for A, so B is 1.
  r.ah = 0x19;
  runtime::dos_call(r);
  runtime::end_program(r.al);
}
void end_with_error_of_opening_tarpin() {
  static runtime::FileVar f;
  // The name has no drive or directory, so the result depends on the current directory that the
  // scenario sets.
  runtime::bind(f, "TARPIN.SYS");
  runtime::end_program(static_cast<std::uint8_t>(runtime::open_for_reading(f)));
}
void end_with_error_of_opening_a() {
  static runtime::FileVar f;
  runtime::bind(f, "A:\\X.TXT");
  runtime::end_program(static_cast<std::uint8_t>(runtime::open_for_reading(f)));
}
// A step runs only when the one before it succeeded, so the exit code is the first error. Closing
// belongs to the chain because buffered text may reach the disk only then.
void end_with_error_of_writing_ten_bytes() {
  static runtime::FileVar f;
  runtime::bind(f, "C:\\OUT.TXT");
  std::uint16_t error = runtime::open_for_writing(f);
  if (error == 0) error = runtime::write(f, "0123456789");
  if (error == 0) error = runtime::close(f);
  runtime::end_program(static_cast<std::uint8_t>(error));
}

// Tests call drive('C') again on the result to add files or settings to the same drive.
Scenario with_drive_c(void (*entry)()) {
  Scenario s;
  s.entry = entry;
  s.drive('C');
  return s;
}

TEST(Harness, ScreensAtEveryKeyWaitAndAtTheEnd) {
  Scenario s = with_drive_c(echo_keys);
  // Three keys mean three waits, and each screen is taken before its key arrives: the prompt
  // alone, then "> h", then "> hi" while waiting for Enter.
  s.type(keys::text("hi")).type(keys::enter);
  Result r = tests::run(s);
  ASSERT_TRUE(r.ended) << r.describe();
  EXPECT_EQ(r.exit_code, 2);
  ASSERT_EQ(r.screens.size(), 3u);
  EXPECT_EQ(tests::row(r.screens[0], 0), ">");
  EXPECT_EQ(tests::row(r.screens[1], 0), "> h");
  EXPECT_EQ(tests::row(r.screens[2], 0), "> hi");
  EXPECT_EQ(tests::row(r.final_screen, 0), "> hi");
  EXPECT_EQ(tests::attribute_at(r.final_screen, 0, 2), 0x1E);
  EXPECT_EQ(tests::character_at(r.final_screen, 0, 3), 'i');
  EXPECT_FALSE(r.keys_ran_out);
  EXPECT_FALSE(r.crashed);
  EXPECT_TRUE(r.problem.empty()) << r.problem;
}

TEST(Harness, FilesTheProgramWroteAreReadAfterwards) {
  Scenario s = with_drive_c(echo_keys);
  s.type(keys::text("abc")).type(keys::enter);
  Result r = tests::run(s);
  ASSERT_EQ(r.exit_code, 3) << r.describe();
  EXPECT_EQ(r.file_text('C', "TYPED.TXT"), "abc");
  // Drive letter and name are found in either case, as under DOS.
  EXPECT_EQ(r.file_text('c', "typed.txt"), "abc");
  EXPECT_TRUE(r.exists('C', "TYPED.TXT"));
  EXPECT_FALSE(r.exists('C', "OTHER.TXT"));
  // A missing file comes back as a text that names it, so a failed comparison explains itself.
  EXPECT_EQ(r.file_text('C', "OTHER.TXT"), "<no file C:\\OTHER.TXT>");
  EXPECT_EQ(r.open_handles, 0);
  EXPECT_GT(r.file_requests, 0);
}

TEST(Harness, TheScenariosSettingsReachTheProgram) {
  struct Case {
    const char* what;
    void (*entry)();
    void (*set_up)(Scenario&);
    int exit_code;
  };
  // The lambdas capture nothing, so they convert to plain function pointers. Critical errors are
  // 150 plus the DOS code: write-protected (0) gives 150, not ready (2) gives 152. The ten bytes
  // do not fit into a limit of 4, which gives 101, but just fit into 10.
  const Case cases[] = {
      {"video mode", end_with_video_mode, [](Scenario& s) { s.video_mode = 7; }, 7},
      {"machine id", end_with_machine_id, [](Scenario& s) { s.machine_id = 0xFE; }, 0xFE},
      {"current drive", end_with_current_drive,
       [](Scenario& s) {
         s.drive('B');
         s.current_drive = 'B';
       },
       1},
      {"current directory", end_with_error_of_opening_tarpin,
       [](Scenario& s) {
         s.drive('C').file("TARPIN\\TARPIN.SYS", "driver").current_directory = "TARPIN";
       },
       0},
      {"the root without a current directory", end_with_error_of_opening_tarpin,
       [](Scenario& s) { s.drive('C').file("TARPIN\\TARPIN.SYS", "driver"); }, 2},
      {"no medium: not ready", end_with_error_of_opening_a,
       [](Scenario& s) { s.drive('A').kind = emulator::DriveKind::no_medium; }, 152},
      {"write-protected disk", end_with_error_of_writing_ten_bytes,
       [](Scenario& s) { s.drive('C').write_protected = true; }, 150},
      {"free-space limit", end_with_error_of_writing_ten_bytes,
       [](Scenario& s) { s.drive('C').free_bytes = 4; }, 101},
      {"enough free space", end_with_error_of_writing_ten_bytes,
       [](Scenario& s) { s.drive('C').free_bytes = 10; }, 0},
  };
  for (const Case& c : cases) {
    Scenario s = with_drive_c(c.entry);
    // Runs after drive C has been added, so a case can change that drive or add others.
    c.set_up(s);
    Result r = tests::run(s);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << ": " << r.describe();
  }
}

TEST(Harness, EveryRunStartsFromProgramLoadState) {
  runs_in_this_process = 40;  // what this process does to the program's state is not seen
  // Repeated because state carried from one run to the next would make the second return 2.
  for (int run = 0; run < 3; ++run) {
    Result r = tests::run(with_drive_c(count_runs));
    EXPECT_EQ(r.exit_code, 1) << r.describe();
  }
}

TEST(Harness, KeysRunningOutEndTheRun) {
  Scenario s = with_drive_c(wait_for_keys_forever);
  // The single key answers the first wait and the second finds none, hence two screens, no exit
  // code and keys_ran_out.
  s.type(keys::character('x'));
  Result r = tests::run(s);
  EXPECT_TRUE(r.keys_ran_out);
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_FALSE(r.crashed);
  EXPECT_EQ(r.screens.size(), 2u);
}

TEST(Harness, ARunThatNeverEndsIsKilledAtItsTimeLimit) {
  Scenario s = with_drive_c(run_forever);
  // The entry cannot finish by itself, so a short limit loses nothing and keeps the test quick.
  s.time_limit = std::chrono::milliseconds(300);
  Result r = tests::run(s);
  EXPECT_TRUE(r.timed_out);
  EXPECT_FALSE(r.ended);
  EXPECT_NE(r.problem, "");
}

TEST(Harness, ACrashIsReported) {
  Result r = tests::run(with_drive_c(crash));
  EXPECT_TRUE(r.crashed);
  EXPECT_FALSE(r.ended);
  // The problem text has to say that a signal ended the run, which is why crash aborts.
  EXPECT_NE(r.problem.find("signal"), std::string::npos) << r.problem;
  // The harness still answers afterwards.
  EXPECT_EQ(tests::run(with_drive_c(count_runs)).exit_code, 1);
}

// A null entry is reported in the Result and does not take the test process down.
TEST(Harness, AScenarioWithoutEntryIsRefused) {
  Result r = tests::run(Scenario{});
  EXPECT_TRUE(r.crashed);
  EXPECT_FALSE(r.ended);
}

TEST(Harness, BellsAreCounted) {
  Result r = tests::run(with_drive_c(ring_the_bell));
  EXPECT_TRUE(r.ended) << r.describe();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.bells, 1);
}

TEST(Harness, DosAttributesReachTheProgramAndComeBack) {
  struct Row {
    std::uint8_t attributes;
  };
  const Row rows[] = {{0x00},
                      {tests::attribute::read_only},
                      {tests::attribute::hidden | tests::attribute::system},
                      {tests::attribute::archive | tests::attribute::read_only}};
  for (const Row& row : rows) {
    Scenario s = with_drive_c(report_attributes);
    s.drive('C').file("MARKED", "x", row.attributes);
    Result r = tests::run(s);
    // The exit code is what the program saw, and the next check is what the harness finds on the
    // drive after the run. Both compare the full value, so an archive bit added on the way would
    // fail.
    EXPECT_EQ(r.exit_code, row.attributes) << r.describe();
    EXPECT_EQ(r.attributes('C', "MARKED"), row.attributes);
  }
}

TEST(Harness, DirectoriesAndNestedFilesAreListed) {
  Scenario s = with_drive_c(count_runs);
  s.drive('C')
      .file("TARPIN\\TARPIN.SYS", "driver")
      .directory("EMPTY", tests::attribute::hidden)
      .file("CONFIG.SYS", "FILES=30\r\n", tests::attribute::read_only);
  Result r = tests::run(s);
  // In order of path, with directories at size 0. TARPIN is listed although only the file inside
  // it was asked for, and "FILES=30\r\n" makes 10 bytes.
  std::vector<tests::FoundEntry> expected = {
      {"CONFIG.SYS", tests::attribute::read_only, 10},
      {"EMPTY", tests::attribute::directory | tests::attribute::hidden, 0},
      {"TARPIN", tests::attribute::directory, 0},
      {"TARPIN\\TARPIN.SYS", 0, 6},
  };
  EXPECT_EQ(r.list('C'), expected);
}

TEST(Harness, InjectedFaultsReachTheProgram) {
  Scenario s = with_drive_c(open_a_file);
  s.drive('C').file("THERE.TXT", "x");
  // The scenario first runs without a fault, so the 5 that follows can only come from the injected
  // one.
  EXPECT_EQ(tests::run(s).exit_code, 0);
  s.fail_request(1, 5);
  EXPECT_EQ(tests::run(s).exit_code, 5);
  Scenario whole = with_drive_c(open_a_file);
  whole.drive('C').file("THERE.TXT", "x");
  // Chooses the call by its DOS function, 3Dh for opening, and not by its number in the sequence.
  whole.fail_function(0x3D, 4);
  EXPECT_EQ(tests::run(whole).exit_code, 4);
}

TEST(Harness, TheDrivesGoAwayWithTheResult) {
  std::string place;
  {
    // The inner block ends the life of the Result, and its drives go with it. The path is copied
    // out first so that it can still be checked afterwards.
    Result r = tests::run(with_drive_c(count_runs));
    place = r.drives->host_directory('C');
    ASSERT_FALSE(place.empty());
    EXPECT_TRUE(std::filesystem::is_directory(place));
  }
  // With this variable set the directories may be meant to stay, so their absence is not demanded.
  if (std::getenv("QUORVEL_KEEP_DRIVES") == nullptr) {
    EXPECT_FALSE(std::filesystem::exists(place));
  }
}

}  // namespace
