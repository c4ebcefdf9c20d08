#include <gtest/gtest.h>

#include <string>

#include "emulator/emulator.h"
#include "kwtools/kwtools.h"
#include "kwtools/test_strings.h"

namespace kwtools {
namespace {

TEST(ToolsStart, KeepsTheCommandTailAsDosStoresIt) {
  const std::string tails[] = {"", " X", " /a  b", std::string(127, 'T')};
  for (const std::string& tail : tails) {
    emulator::Config config;
    config.command_tail = tail;
    emulator::pc().reset(config);
    command_tail = test_strings::string_of("left over from before");
    tools_start();
    EXPECT_EQ(test_strings::text_of(command_tail), tail);
  }
}

}  // namespace
}  // namespace kwtools
