// What passes between the test process, the launcher and the run's child: every field of each
// record crosses the wire, a record's list of fields misses none of its members, and a message cut
// short or run on is refused.
#include "wire.h"

#include <gtest/gtest.h>

#include <set>

#include "wire_fields.h"

namespace {

using tests::wire::LauncherAnswer;
using tests::wire::RunRequest;

// Encodes records filled with unusual values, decodes them and compares the result with what was
// sent; this catches a value that is lost, cut or given the wrong sign. A second group of tests
// looks at the field lists behind the encoding, since a member missing from a list would never
// cross at all. The last test damages encoded messages and expects the decoder to refuse them.
// This empty function is there for its address, which a request carries as an action.
void some_action() {}

// Shared by the round trip and the cut-message test. The values are picked to show damage:
// negative numbers, full 16-bit ones, numbers wider than 32 bits, and a null beside a real
// address.
RunRequest unusual_request() {
  RunRequest r;
  // Takes 45 bits, so an address squeezed into 32 would come back changed.
  r.entry = 0x1234'5678'9ABCu;
  emulator::Config& c = r.config;
  c.machine_id = 0xFE;
  c.adapter = emulator::Adapter::cga;
  c.enhanced_keyboard = false;
  c.video_mode = 7;
  c.drives[0] = {emulator::DriveKind::image, "/tmp/a.img", true, "X", 2};
  c.drives[1] = {emulator::DriveKind::absent, "", false, "", 0};
  c.drives[2] = {emulator::DriveKind::directory, "/tmp/c", false, "TARPIN\\SUB", 0};
  c.current_drive = 1;
  c.command_tail = " /Q";
  c.break_on = false;
  c.host_current_directory = "tools/tarpin";
  c.dry_run = true;
  r.keys = {emulator::keys::bios(0x1C0D),
            emulator::KeyEvent{emulator::KeyEvent::Kind::ctrl_break, 0}};
  r.faults.failed_requests = {{3, 5}, {-1, 0xFFFF}};
  r.faults.failed_functions = {{0x3C, 4}};
  // The null action crosses as address zero and has to come back as null, not as something that
  // can be called.
  r.faults.actions = {{0x56, -1, some_action}, {0x43, 1, nullptr}};
  r.faults.room_limits = {{2, std::uint64_t{1} << 40}};
  r.time_limit_ms = -7;
  return r;
}

TEST(Wire, EveryFieldOfARunRequestComesBack) {
  RunRequest sent = unusual_request();
  std::optional<RunRequest> got = tests::wire::decode_request(tests::wire::encode(sent));
  // Stops the test here on a refusal, since the lines below dereference the result.
  ASSERT_TRUE(got);
  EXPECT_EQ(got->entry, sent.entry);
  const emulator::Config& c = got->config;
  EXPECT_EQ(c.machine_id, 0xFE);
  EXPECT_EQ(c.adapter, emulator::Adapter::cga);
  EXPECT_FALSE(c.enhanced_keyboard);
  EXPECT_EQ(c.video_mode, 7);
  for (int d = 0; d < 3; ++d) {
    // Adds the drive's index to a failure message, which would otherwise name only the field.
    SCOPED_TRACE(d);
    const emulator::DriveConfig& want = sent.config.drives[d];
    EXPECT_EQ(c.drives[d].kind, want.kind);
    EXPECT_EQ(c.drives[d].host_directory, want.host_directory);
    EXPECT_EQ(c.drives[d].write_protected, want.write_protected);
    EXPECT_EQ(c.drives[d].current_directory, want.current_directory);
    EXPECT_EQ(c.drives[d].partition, want.partition);
  }
  EXPECT_EQ(c.current_drive, 1);
  EXPECT_EQ(c.command_tail, " /Q");
  EXPECT_FALSE(c.break_on);
  EXPECT_EQ(c.host_current_directory, "tools/tarpin");
  EXPECT_TRUE(c.dry_run);
  // An ASSERT, not an EXPECT: with too few entries the indexing below would read past the end.
  ASSERT_EQ(got->keys.size(), 2u);
  EXPECT_EQ(got->keys[0].bios_word, 0x1C0D);
  EXPECT_EQ(got->keys[1].kind, emulator::KeyEvent::Kind::ctrl_break);
  ASSERT_EQ(got->faults.failed_requests.size(), 2u);
  EXPECT_EQ(got->faults.failed_requests[1].nth, -1);
  EXPECT_EQ(got->faults.failed_requests[1].error_code, 0xFFFF);
  ASSERT_EQ(got->faults.failed_functions.size(), 1u);
  EXPECT_EQ(got->faults.failed_functions[0].function, 0x3C);
  EXPECT_EQ(got->faults.failed_functions[0].error_code, 4);
  ASSERT_EQ(got->faults.actions.size(), 2u);
  EXPECT_EQ(got->faults.actions[0].function, 0x56);
  EXPECT_EQ(got->faults.actions[0].al, -1);
  EXPECT_EQ(got->faults.actions[0].action, some_action);
  EXPECT_EQ(got->faults.actions[1].al, 1);
  EXPECT_EQ(got->faults.actions[1].action, nullptr);
  ASSERT_EQ(got->faults.room_limits.size(), 1u);
  EXPECT_EQ(got->faults.room_limits[0].drive, 2);
  EXPECT_EQ(got->faults.room_limits[0].bytes, std::uint64_t{1} << 40);
  EXPECT_EQ(got->time_limit_ms, -7);
}

TEST(Wire, EveryFieldOfAReportComesBack) {
  tests::RunReport sent;
  sent.ended = true;
  sent.exit_code = 3;
  sent.keys_ran_out = true;
  emulator::Screen mono;
  mono.video_mode = 7;
  mono.rows = 2;
  mono.columns = 2;
  // Four cells for two rows of two columns, among them one above 0x7F, which a signed byte would
  // spoil, and one that is all zero.
  mono.cells = {{'a', 0x70}, {'b', 0x07}, {0xDB, 0x0F}, {0, 0}};
  mono.cursor_row = 1;
  mono.cursor_column = 1;
  mono.cursor_visible = false;
  emulator::Screen graphics;
  // A screen without text and without cells. Placed after mono, it shows that an empty list does
  // not shift the fields read after it.
  graphics.text_mode = false;
  sent.screens = {mono, graphics};
  sent.final_screen = mono;
  sent.bells = 4;
  sent.file_requests = 17;
  sent.open_handles = 2;
  // The three entries cover a file changed, a file removed (no version after) and a file created
  // (no version before). The created one is empty, so a file without bytes must stay distinct from
  // no file. The other drives are left empty and must come back so.
  sent.dry_run_changes[2] = {
      {"CONFIG.SYS", emulator::FileVersion{0x20, {'o', 'l', 'd'}},
       emulator::FileVersion{0x21, {'n', 'e', 'w', 0}}},
      {"SUB\\GONE.TXT", emulator::FileVersion{}, std::nullopt},
      {"CONFIG.TRP", std::nullopt, emulator::FileVersion{0x20, {}}},
  };
  std::optional<tests::RunReport> got = tests::wire::decode_report(tests::wire::encode(sent));
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->ended);
  EXPECT_EQ(got->exit_code, 3);
  EXPECT_TRUE(got->keys_ran_out);
  ASSERT_EQ(got->screens.size(), 2u);
  // mono was sent twice, as a list item and as the final screen, so both copies go through the
  // same checks.
  for (const emulator::Screen* s : {&got->screens[0], &got->final_screen}) {
    EXPECT_EQ(s->video_mode, 7);
    EXPECT_TRUE(s->text_mode);
    EXPECT_EQ(s->rows, 2);
    EXPECT_EQ(s->columns, 2);
    EXPECT_EQ(s->cells, mono.cells);
    EXPECT_EQ(s->cursor_row, 1);
    EXPECT_EQ(s->cursor_column, 1);
    EXPECT_FALSE(s->cursor_visible);
  }
  EXPECT_FALSE(got->screens[1].text_mode);
  EXPECT_TRUE(got->screens[1].cells.empty());
  EXPECT_EQ(got->bells, 4);
  EXPECT_EQ(got->file_requests, 17);
  EXPECT_EQ(got->open_handles, 2);
  EXPECT_TRUE(got->dry_run_changes[0].empty());
  EXPECT_TRUE(got->dry_run_changes[1].empty());
  ASSERT_EQ(got->dry_run_changes[2].size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const emulator::FileChange& want = sent.dry_run_changes[2][i];
    const emulator::FileChange& change = got->dry_run_changes[2][i];
    EXPECT_EQ(change.path, want.path);
    // Comparing the optionals themselves checks presence as well as content.
    EXPECT_EQ(change.before, want.before);
    EXPECT_EQ(change.after, want.after);
  }
}

TEST(Wire, EveryFieldOfAnAnswerComesBack) {
  // The length 12 is given because the text has a zero byte inside: 6 + 1 + 5. Built from the bare
  // literal, the string would end after "report".
  LauncherAnswer sent{true, true, 9, std::string("report\0bytes", 12)};
  std::optional<LauncherAnswer> got = tests::wire::decode_answer(tests::wire::encode(sent));
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->timed_out);
  EXPECT_TRUE(got->signalled);
  EXPECT_EQ(got->status, 9);
  EXPECT_EQ(got->report, sent.report);
}

// Whether every entry of the record's list is a member of its own: with as many initialisers as
// the record takes (checked where the lists are), the list then names each member once.
template <typename Record>
bool lists_distinct_members() {
  Record record{};
  auto list = tests::wire::fields(record);
  // Holds addresses, and a set keeps each only once, so a member named twice leaves fewer places
  // than the list has entries. The count in lists_every_member cannot see that mistake: one member
  // named twice and another forgotten still add up.
  std::set<const void*> places;
  std::apply([&](auto&... member) { (places.insert(&member), ...); }, list);
  return places.size() == std::tuple_size_v<decltype(list)>;
}

TEST(WireFields, EachListNamesEachMemberOnce) {
  using namespace tests;
  // The element type is spelled out as a pair so that a failure can print the record's name.
  const std::pair<const char*, bool> lists[] = {
      {"DriveConfig", lists_distinct_members<emulator::DriveConfig>()},
      {"Config", lists_distinct_members<emulator::Config>()},
      {"KeyEvent", lists_distinct_members<emulator::KeyEvent>()},
      {"RequestFault", lists_distinct_members<RequestFault>()},
      {"FunctionFault", lists_distinct_members<FunctionFault>()},
      {"RequestAction", lists_distinct_members<RequestAction>()},
      {"RoomLimit", lists_distinct_members<RoomLimit>()},
      {"Faults", lists_distinct_members<Faults>()},
      {"RunRequest", lists_distinct_members<RunRequest>()},
      {"Cell", lists_distinct_members<emulator::Cell>()},
      {"Screen", lists_distinct_members<emulator::Screen>()},
      {"FileVersion", lists_distinct_members<emulator::FileVersion>()},
      {"FileChange", lists_distinct_members<emulator::FileChange>()},
      {"RunReport", lists_distinct_members<RunReport>()},
      {"LauncherAnswer", lists_distinct_members<LauncherAnswer>()},
  };
  for (const auto& [record, distinct] : lists)
    EXPECT_TRUE(distinct) << record;
}

// A record that gained a member its list does not name, beside one whose list is whole.
struct Whole {
  int number = 0;
  std::string text;
  std::optional<std::uint64_t> maybe;
  std::vector<int> list;
  std::string array[3];
};
struct Grown {
  int number = 0;
  std::string text;
  bool added_later = false;
};
// Called only inside decltype and requires, never run, hence maybe_unused. The templates in
// tests::wire find it by argument-dependent lookup, so it has to stand in the same namespace as
// Whole, and before its first use because its return type is deduced.
[[maybe_unused]] auto fields(Whole& w) {
  return std::tie(w.number, w.text, w.maybe, w.list, w.array);
}
[[maybe_unused]] auto fields(Grown& g) {
  return std::tie(g.number, g.text);
}

TEST(WireFields, AMemberOffTheListIsCaught) {
  EXPECT_EQ(tests::wire::member_count<Whole>(), 7u);  // the array's three elements each
  // Four single members and an array of three: 4 + 3. The list has only five entries, so the array
  // must be counted by its elements for the two numbers to agree.
  EXPECT_EQ(tests::wire::listed_count<Whole>(), 7u);
  EXPECT_TRUE(tests::wire::lists_every_member<Whole>);
  // Three members against two on the list; for a real record this difference would fail the
  // static_assert and stop the build.
  EXPECT_EQ(tests::wire::member_count<Grown>(), 3u);
  EXPECT_EQ(tests::wire::listed_count<Grown>(), 2u);
  EXPECT_FALSE(tests::wire::lists_every_member<Grown>);
}

TEST(Wire, AMessageCutShortOrRunOnIsRefused) {
  std::string bytes = tests::wire::encode(unusual_request());
  // Nothing at all, a single byte, a cut in the middle, and all but the last byte, where only the
  // very end of the final number is missing.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_FALSE(tests::wire::decode_request(bytes.substr(0, size))) << size;
  }
  // One extra byte is enough: every field reads well, but the input is not used up.
  EXPECT_FALSE(tests::wire::decode_request(bytes + '\0'));
  // A list of screens that claims more entries than the message holds: its count stands after
  // the flags ended and keys_ran_out and the 4-byte exit code.
  std::string report = tests::wire::encode(tests::RunReport{});
  // The untouched report must be accepted first, or the refusal below would prove nothing about
  // the changed count.
  ASSERT_TRUE(tests::wire::decode_report(report));
  // Offset 6 is 1 + 4 + 1, the lowest byte of the 8-byte count, so zero screens become 255. The
  // reader then takes the rest of the report for screens and runs out of bytes.
  report[6] = '\xFF';
  EXPECT_FALSE(tests::wire::decode_report(report));
}

}  // namespace
