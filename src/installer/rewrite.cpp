// The rewritten CONFIG.SYS under the temporary name: the lines copied whole and the Device= line
// placed.
#include "installer/config_update.h"
#include "installer/installer.h"
#include "runtime/text_file.h"

namespace installer {

namespace {

// Reads the next line of CONFIG.SYS piece by piece, so that a line of any length is carried on
// whole: with `keep` each piece goes into the temporary file, without it the line is dropped.
void pass_line(bool keep) {
  bool line_ended = false;
  while (!line_ended) {
    BoundedString piece;
    if (runtime::read_line_piece(work.config_file, piece, line_ended) != 0) {
      fatal_exit("Error while reading.");
    }
    if (keep && runtime::write_item(work.temp_file, piece) != 0) {
      fatal_exit("Error while writing.");
    }
  }
  ++work.lines_read;
}

int32_t next_line_number() {
  return work.lines_read + 1;
}

void copy_lines_before(int32_t line_number) {
  while (next_line_number() < line_number && !runtime::at_end(work.config_file))
    copy_line();
}

void write_device_line() {
  if (runtime::write_line(work.temp_file, "Device=", work.driver_path, ' ', work.scan.parameters) !=
      0) {
    fatal_exit("Error while writing.");
  }
}

}  // namespace

void copy_line() {
  pass_line(true);
  // Every line written ends with CR LF, also a last line that had no line end.
  if (runtime::write_line_end(work.temp_file) != 0) fatal_exit("Error while writing.");
}

void rewrite_config() {
  const ScanResult& scan = work.scan;
  work.lines_read = 0;
  // Without any DEVICE line the Device= line becomes the first line of the file.
  if (scan.first_device_line != 0) {
    copy_lines_before(work.move_to_first ? scan.first_device_line : scan.driver_line);
  }
  write_device_line();
  if (scan.driver_line != 0) {
    if (work.move_to_first) copy_lines_before(scan.driver_line);
    // The old driver line is replaced by the one just written.
    if (!runtime::at_end(work.config_file)) pass_line(false);
  }
  while (!runtime::at_end(work.config_file))
    copy_line();
}

void write_new_config() {
  if (runtime::open_for_reading(work.config_file) != 0) {
    fatal_exit(joined("Can't open ", work.config_name));
  }
  // An older temporary file of the same name is emptied by the create.
  if (runtime::open_for_writing(work.temp_file) != 0) {
    fatal_exit(joined("Can't create temporary file ", work.temp_name));
  }
  rewrite_config();
  const uint16_t config_closed = runtime::close(work.config_file);
  const uint16_t temp_closed = runtime::close(work.temp_file);
  if (config_closed != 0 || temp_closed != 0) fatal_exit("Error while closing.");
}

}  // namespace installer
