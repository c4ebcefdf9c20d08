// The scan of CONFIG.SYS for the first DEVICE line and the driver's line, and its report.
#include "installer/config_update.h"
#include "installer/installer.h"
#include "kwcrt/console_state.h"
#include "kwtools/kwtools.h"
#include "runtime/text_file.h"

namespace installer {

namespace {

// Whether the line, upper-cased, begins with DEVICE: its first letters are upper-cased alone, so
// that the many lines that are no DEVICE lines are neither copied nor upper-cased whole.
bool is_device_line(const BoundedString& line) {
  static constexpr char device[] = "DEVICE";
  constexpr int device_length = sizeof device - 1;
  // A line shorter than the word cannot be one.
  if (line.length < device_length) return false;
  for (int i = 0; i < device_length; ++i) {
    if (kwtools::upper_case_char(line.chars[i]) != static_cast<uint8_t>(device[i])) return false;
  }
  return true;
}

// 1-based position of the first TARPIN.SYS in the line, 0 when there is none. Found anywhere,
// also within a longer name.
uint8_t driver_name_position(const BoundedString& upper_line) {
  for (int start = 0; start + driver_name_length <= upper_line.length; ++start) {
    int i = 0;
    while (i < driver_name_length &&
           upper_line.chars[start + i] == static_cast<uint8_t>(driver_name[i])) {
      ++i;
    }
    if (i == driver_name_length) return static_cast<uint8_t>(start + 1);
  }
  return 0;
}

}  // namespace

BoundedString parameters_after_name(const BoundedString& line, uint8_t name_position) {
  // Everything after the name. The blank that normally separates the parameters goes with the
  // trimming, and a parameter written right after the name (TARPIN.SYS/A) keeps its first
  // character.
  BoundedString parameters{};
  const int first = name_position - 1 + driver_name_length;
  for (int i = first; i < line.length; ++i) {
    parameters.chars[parameters.length++] = line.chars[i];
  }
  kwtools::trim(parameters);
  return parameters;
}

ScanResult scan_config() {
  using runtime::output;
  runtime::write(output, "Searching for DEVICE TARPIN.SYS in ", work.config_name, " line ");
  const kwcrt::CellPos counter_cell = kwcrt::get_cursor_in_window();
  ScanResult result{};
  int32_t counter = 0;
  while (!runtime::at_end(work.config_file)) {
    // The numbers only grow, so each one covers every digit of the one before.
    kwcrt::set_cursor_cell_in_window(counter_cell);
    ++counter;
    runtime::write(output, counter);
    BoundedString line;
    if (runtime::read_line(work.config_file, line) != 0) fatal_exit("Error while reading.");
    kwtools::trim(line);
    if (!is_device_line(line)) continue;
    if (result.first_device_line == 0) result.first_device_line = counter;
    const BoundedString as_written = line;
    kwtools::upper_case(line);
    const uint8_t position = driver_name_position(line);
    if (position != 0) {
      result.driver_line = counter;
      result.parameters = parameters_after_name(as_written, position);
      break;
    }
  }
  // Only read from: a failing close loses nothing.
  (void)runtime::close(work.config_file);
  kwcrt::clear_window_line();
  return result;
}

void report_scan(const ScanResult& scan) {
  using runtime::output;
  if (scan.first_device_line != 0) {
    runtime::write_line(output, "Found first DEVICE in line ", scan.first_device_line, " of ",
                        work.config_name, '.');
  } else {
    runtime::write_line(output, "No DEVICE found in ", work.config_name, '.');
  }
  if (scan.driver_line != 0) {
    runtime::write_line(output, "Found DEVICE TARPIN.SYS in line ", scan.driver_line, " of ",
                        work.config_name, '.');
    runtime::write_line(output, "Parameters are \"", scan.parameters, '"');
  } else {
    runtime::write_line(output, "No DEVICE TARPIN.SYS found in ", work.config_name, '.');
  }
}

}  // namespace installer
