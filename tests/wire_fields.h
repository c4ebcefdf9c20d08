// The one list of each record's fields on the wire, and the check that keeps each list whole.
//
// `fields(record)` ties every member of the record, in order; the writer and the reader both walk
// that tie, so the two directions cannot differ. That a list names every member is checked when
// this header is compiled: an aggregate takes as many initialisers as it has members (one per
// element of an array member), and `lists_every_member` compares that number with the list's. A
// member added to a record and not to its list stops the build.
#ifndef QUORVEL_TESTS_WIRE_FIELDS_H
#define QUORVEL_TESTS_WIRE_FIELDS_H

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "emulator/dry_run.h"
#include "emulator/emulator.h"
#include "scenario.h"
#include "wire.h"

namespace tests::wire {

// ---------------------------------------------------------------- each record's fields, in order

inline auto fields(emulator::DriveConfig& d) {
  return std::tie(d.kind, d.host_path, d.write_protected, d.current_directory, d.partition, d.name);
}

inline auto fields(emulator::Config& c) {
  return std::tie(c.machine_id, c.adapter, c.enhanced_keyboard, c.video_mode, c.drives,
                  c.current_drive, c.command_tail, c.break_on, c.host_current_directory, c.dry_run);
}

inline auto fields(emulator::KeyEvent& k) {
  return std::tie(k.kind, k.bios_word);
}

inline auto fields(RequestFault& f) {
  return std::tie(f.nth, f.error_code);
}

inline auto fields(FunctionFault& f) {
  return std::tie(f.function, f.error_code);
}

inline auto fields(RequestAction& a) {
  return std::tie(a.function, a.al, a.action);
}

inline auto fields(RoomLimit& l) {
  return std::tie(l.drive, l.bytes);
}

inline auto fields(Faults& f) {
  return std::tie(f.failed_requests, f.failed_functions, f.actions, f.room_limits);
}

inline auto fields(RunRequest& r) {
  return std::tie(r.entry, r.config, r.keys, r.faults, r.time_limit_ms);
}

inline auto fields(emulator::Cell& c) {
  return std::tie(c.character, c.attribute);
}

inline auto fields(emulator::Screen& s) {
  return std::tie(s.video_mode, s.text_mode, s.rows, s.columns, s.cells, s.cursor_row,
                  s.cursor_column, s.cursor_visible);
}

inline auto fields(emulator::FileVersion& v) {
  return std::tie(v.attributes, v.bytes);
}

inline auto fields(emulator::FileChange& c) {
  return std::tie(c.path, c.before, c.after);
}

inline auto fields(RunReport& r) {
  return std::tie(r.ended, r.exit_code, r.keys_ran_out, r.screens, r.final_screen, r.bells,
                  r.file_requests, r.open_handles, r.dry_run_changes);
}

inline auto fields(LauncherAnswer& a) {
  return std::tie(a.timed_out, a.signalled, a.status, a.report);
}

template <typename Record>
concept Described = requires(Record& r) {
  fields(r);
};

// ---------------------------------------------------------------- every member listed

// Stands for any one member in an aggregate initialisation of a record.
struct AnyMember {
  template <typename T>
  operator T() const;  // only named in unevaluated requirements, never called
};

// How many initialisers an aggregate initialisation of `Record` takes: its members, an array
// member counting one per element (brace elision).
template <typename Record, typename... Taken>
constexpr std::size_t member_count() {
  if constexpr (requires { Record{Taken{}..., AnyMember{}}; }) {
    return member_count<Record, Taken..., AnyMember>();
  } else {
    return sizeof...(Taken);
  }
}

template <typename T>
constexpr std::size_t initialisers = 1;
template <typename T, std::size_t n>
constexpr std::size_t initialisers<T[n]> = n;

// How many initialisers the members on the record's list stand for.
template <Described Record>
constexpr std::size_t listed_count() {
  using List = decltype(fields(std::declval<Record&>()));
  return []<std::size_t... i>(std::index_sequence<i...>) {
    return (std::size_t{0} + ... +
            initialisers<std::remove_reference_t<std::tuple_element_t<i, List>>>);
  }
  (std::make_index_sequence<std::tuple_size_v<List>>{});
}

template <typename Record>
constexpr bool lists_every_member = listed_count<Record>() == member_count<Record>();

static_assert(lists_every_member<emulator::DriveConfig>, "a DriveConfig member is off its list");
static_assert(lists_every_member<emulator::Config>, "a Config member is off its list");
static_assert(lists_every_member<emulator::KeyEvent>, "a KeyEvent member is off its list");
static_assert(lists_every_member<RequestFault>, "a RequestFault member is off its list");
static_assert(lists_every_member<FunctionFault>, "a FunctionFault member is off its list");
static_assert(lists_every_member<RequestAction>, "a RequestAction member is off its list");
static_assert(lists_every_member<RoomLimit>, "a RoomLimit member is off its list");
static_assert(lists_every_member<Faults>, "a Faults member is off its list");
static_assert(lists_every_member<RunRequest>, "a RunRequest member is off its list");
static_assert(lists_every_member<emulator::Cell>, "a Cell member is off its list");
static_assert(lists_every_member<emulator::Screen>, "a Screen member is off its list");
static_assert(lists_every_member<emulator::FileVersion>, "a FileVersion member is off its list");
static_assert(lists_every_member<emulator::FileChange>, "a FileChange member is off its list");
static_assert(lists_every_member<RunReport>, "a RunReport member is off its list");
static_assert(lists_every_member<LauncherAnswer>, "a LauncherAnswer member is off its list");

}  // namespace tests::wire

#endif
