// What a run ended by a break says of the drive: from the program's file variables, as the
// renames of the job leave them.
#include <gtest/gtest.h>

#include <cstring>

#include "run/run_end.h"
#include "runtime/text_file.h"

namespace run {
namespace {

void named(runtime::FileVar& file, const char* name) {
  std::strcpy(file.name, name);
}

TEST(BreakReason, SaysWhetherConfigSysWasReplaced) {
  installer::ConfigWork work{};
  EXPECT_EQ(break_reason(work), "the run was ended by Ctrl-Break before a drive was chosen");

  work.config_name = runtime::make_string("C:\\CONFIG.SYS");
  work.temp_name = runtime::make_string("C:\\TMPCFG.$$$");
  work.backup_name = runtime::make_string("C:\\CONFIG.TRP");
  named(work.config_file, "C:\\CONFIG.SYS");
  named(work.temp_file, "C:\\TMPCFG.$$$");
  EXPECT_EQ(break_reason(work), "the run was ended by Ctrl-Break; C:\\CONFIG.SYS was not replaced");

  named(work.config_file, "C:\\CONFIG.TRP");  // the first rename done
  EXPECT_EQ(break_reason(work),
            "the run was ended by Ctrl-Break between the renames: the old C:\\CONFIG.SYS is "
            "C:\\CONFIG.TRP, the new one C:\\TMPCFG.$$$");

  named(work.temp_file, "C:\\CONFIG.SYS");  // and the second
  EXPECT_EQ(break_reason(work),
            "the run was ended by Ctrl-Break after C:\\CONFIG.SYS was replaced; the old one is "
            "C:\\CONFIG.TRP");
}

}  // namespace
}  // namespace run
