// The one DOS request on a name that the existence tests share, and the module's error variable.
#include "files/files.h"
#include "runtime/dos_call.h"

namespace files {

uint16_t last_dos_error;

DosResult dos_call_on_name(uint16_t request, const char* name) {
  machine::Registers r{};
  r.ax = request;
  // DOS only reads the name.
  r.dx_pointer = const_cast<char*>(name);
  runtime::dos_call(r);
  return DosResult{r.carry, r.ax};
}

}  // namespace files
