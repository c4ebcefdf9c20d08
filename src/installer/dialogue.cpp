// After the scan: the move question, the parameter field and the notice before the work.
#include "installer/config_update.h"
#include "installer/installer.h"
#include "installer/questions.h"
#include "kwcrt/field_editor.h"
#include "kwtools/kwtools.h"
#include "runtime/text_file.h"

namespace installer {

namespace {
constexpr uint8_t parameter_field_width = 50;
}  // namespace

void ask_move() {
  work.move_to_first = true;
  if (work.scan.driver_line > work.scan.first_device_line) {
    work.move_to_first = ask_yes_no(questions::move, true);
  }
}

void enter_parameters() {
  runtime::write(runtime::output, questions::parameters);
  // The field starts with the parameters found by the scan, so Enter alone can keep them.
  work.scan.parameters = kwcrt::edit_field(work.scan.parameters, questions::max_parameters_length,
                                           parameter_field_width);
  runtime::write(runtime::output, "\r\n");
  // Blanks typed at either end are dropped, as the scan does for the text it finds.
  kwtools::trim(work.scan.parameters);
}

void show_notice() {
  runtime::write(runtime::output, "\r\n",
                 "Modifying CONFIG.SYS. The old CONFIG.SYS will be renamed to CONFIG.TRP.",
                 "\r\n\r\n");
}

}  // namespace installer
