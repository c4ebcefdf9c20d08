// Runs a scenario in a fresh process and gathers its result; an in-process fresh PC.
#include "scenario.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include <cctype>
#include <sstream>

#include "emulator/testing/testing.h"
#include "launcher.h"
#include "wire.h"

namespace tests {

DriveSpec& Scenario::drive(char letter) {
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  // Must be asked before drives[upper], which inserts the drive. Only the first naming picks the
  // image kind, so a kind the test sets afterwards survives later calls. 'c' and 'C' name the same
  // drive, and the reference returned stays valid when other drives are added, as std::map does
  // not move its elements.
  bool first = drives.count(upper) == 0;
  DriveSpec& given = drives[upper];
  if (first && on_images()) given.kind = emulator::DriveKind::image;
  return given;
}

Scenario& Scenario::type(const emulator::KeyEvent& key) {
  keys.push_back(key);
  return *this;
}

Scenario& Scenario::type(const std::vector<emulator::KeyEvent>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return *this;
}

Scenario& Scenario::fail_request(int nth, std::uint16_t error_code) {
  faults.failed_requests.push_back(RequestFault{nth, error_code});
  return *this;
}

Scenario& Scenario::fail_function(std::uint8_t function, std::uint16_t error_code) {
  faults.failed_functions.push_back(FunctionFault{function, error_code});
  return *this;
}

Scenario& Scenario::before_request(std::uint8_t function, int al, void (*action)()) {
  faults.actions.push_back(RequestAction{function, al, action});
  return *this;
}

// Works on a copy, so a scenario can be run again without its room limits piling up.
Faults planned_faults(const Scenario& scenario) {
  Faults faults = scenario.faults;
  for (const auto& [letter, layout] : scenario.drives) {
    // Asks whether a limit was given, not whether it is above zero: a limit of 0 bytes means a
    // full disk and is passed on. Letters become numbers from A = 0, so 'C' gives 2.
    if (layout.free_bytes)
      faults.room_limits.push_back(
          RoomLimit{std::toupper(static_cast<unsigned char>(letter)) - 'A', *layout.free_bytes});
  }
  return faults;
}

void plan_faults(const Faults& faults) {
  // A run's result tells how many file-system requests it made, faults planned or not.
  emulator::testing::count_file_requests();
  for (const RequestFault& fault : faults.failed_requests) {
    emulator::testing::fail_request(fault.nth, fault.error_code);
  }
  for (const FunctionFault& fault : faults.failed_functions) {
    emulator::testing::fail_function(fault.function, fault.error_code);
  }
  for (const RequestAction& a : faults.actions) {
    std::optional<std::uint8_t> al;
    // A negative AL leaves the optional empty, which stands for any AL; 0 is a real value and is
    // matched.
    if (a.al >= 0) al = static_cast<std::uint8_t>(a.al);
    emulator::testing::before_request(a.function, al, a.action);
  }
  for (const RoomLimit& limit : faults.room_limits) {
    emulator::testing::limit_free_bytes(limit.drive, limit.bytes);
  }
}

Result run(const Scenario& scenario) {
  Result result;
  // Made before the check of the entry, because Result's exists, file_text and the like go through
  // this pointer even when nothing was run.
  result.drives = std::make_unique<Drives>(scenario.drives, scenario.outside);
  if (scenario.entry == nullptr) {
    result.crashed = true;
    result.problem = "the scenario names no program entry";
    return result;
  }
  wire::RunRequest request;
  // The address can travel as a number because the launcher was forked from this process, so the
  // function lies at the same place in the run's process.
  request.entry = reinterpret_cast<std::uintptr_t>(scenario.entry);
  request.config = result.drives->config(scenario);
  request.keys = scenario.keys;
  request.faults = planned_faults(scenario);
  request.time_limit_ms = scenario.time_limit.count();

  std::string problem;
  wire::LauncherAnswer answer = launcher::run(request, problem);
  std::optional<RunReport> report;
  if (!answer.report.empty()) report = wire::decode_report(answer.report);
  if (report) {
    // Assigns only the RunReport part of the result; the drives made above stay in place.
    static_cast<RunReport&>(result) = std::move(*report);
    if (!result.ended) result.exit_code = -1;
  }
  // The order decides which cause is named. A killed run may also show a signal or lack a report,
  // so the time limit comes first, and a missing report counts only when nothing explains it
  // better. The last two branches set a problem but not `crashed`, since a report did arrive.
  if (answer.timed_out) {
    result.timed_out = true;
    result.problem = "the run took longer than " + std::to_string(scenario.time_limit.count()) +
                     " ms and was killed";
  } else if (!problem.empty()) {
    result.crashed = true;
    result.problem = problem;
  } else if (answer.signalled) {
    result.crashed = true;
    result.problem = std::string("the run was killed by signal ") + strsignal(answer.status);
  } else if (!report) {
    result.crashed = true;
    result.problem = "the run ended with status " + std::to_string(answer.status) +
                     " without a report (it ended some other way than DOS 4Ch)";
  } else if (result.keys_ran_out) {
    result.problem = "the program waited for a key after the last one";
  } else if (result.exit_code != answer.status) {
    result.problem = "the process's exit status " + std::to_string(answer.status) +
                     " differs from the program's exit code";
  }
  // Checked after the program's process is done with the images. ADD_FAILURE fails the test
  // without leaving this function, so the caller still gets its result.
  std::string fsck = result.drives->image_problems();
  if (!fsck.empty()) ADD_FAILURE() << "fsck.fat finds on the image:\n" << fsck;
  return result;
}

std::string Result::describe() const {
  std::ostringstream out;
  if (ended) {
    out << "the program ended with exit code " << exit_code;
  } else {
    out << "the program did not end";
  }
  if (!problem.empty()) out << "; " << problem;
  out << "\nfinal screen:\n" << text(final_screen);
  return out.str();
}

FreshPc::FreshPc(const Scenario& scenario) : drives_(scenario.drives, scenario.outside) {
  // The order matters: the configuration needs the drives already made, and the faults are planned
  // on the PC after its reset. The PC is given a bare pointer to the keys, which this object goes
  // on owning.
  emulator::Pc& pc = emulator::pc();
  pc.reset(drives_.config(scenario));
  plan_faults(planned_faults(scenario));
  keys_ = std::make_unique<emulator::testing::ScriptedKeySource>(scenario.keys);
  pc.set_key_source(keys_.get());
}

FreshPc::~FreshPc() {
  // Runs before the members are destroyed, so the PC lets go of the key source while it still
  // exists.
  emulator::pc().set_key_source(nullptr);
}

std::string row(const emulator::Screen& screen, int row) {
  if (!screen.text_mode || row < 0 || row >= screen.rows) return {};
  std::string text = screen.row_text(row);
  // For "ab  " the last other character is at 1, and erasing starts at 2. In a blank row the
  // search gives npos, and npos + 1 is 0, so the whole row goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string text(const emulator::Screen& screen) {
  std::vector<std::string> rows;
  for (int r = 0; r < screen.rows; ++r)
    rows.push_back(row(screen, r));
  // Only empty rows at the bottom are dropped; those between texts keep the layout. Rows "A", "",
  // "B", "" give "A\n\nB\n", and a screen outside text mode gives an empty string.
  while (!rows.empty() && rows.back().empty())
    rows.pop_back();
  std::string all;
  for (const std::string& r : rows)
    all += r + "\n";
  return all;
}

std::uint8_t attribute_at(const emulator::Screen& screen, int row, int column) {
  return screen.at(row, column).attribute;
}

char character_at(const emulator::Screen& screen, int row, int column) {
  // Where char is signed, codes from 0x80 up come back negative, so compare them with a char such
  // as '\xC4', not with the number 0xC4.
  return static_cast<char>(screen.at(row, column).character);
}

}  // namespace tests
