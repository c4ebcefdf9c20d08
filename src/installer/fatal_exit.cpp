#include "installer/installer.h"
#include "kwtools/kwtools.h"
#include "runtime/program.h"
#include "runtime/text_file.h"

namespace installer {

void fatal_exit(const BoundedString& message) {
  runtime::write(runtime::output, "\r\n", message, "\r\n\n");
  // Files are left as they are: every step that can fail is ordered so that the drive still
  // holds a usable CONFIG.SYS at this point.
  runtime::end_program(exit_failed);
}

void fatal_exit(const char* message) {
  fatal_exit(runtime::make_string(message));
}

BoundedString joined(const char* text, const BoundedString& name) {
  BoundedString result = runtime::make_string(text);
  kwtools::append_string(result, name);
  return result;
}

BoundedString joined(const BoundedString& name, const char* text) {
  BoundedString result = name;
  kwtools::append_string(result, runtime::make_string(text));
  return result;
}

}  // namespace installer
