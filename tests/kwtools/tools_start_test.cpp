// The command tail kept as DOS stores it.
#include <gtest/gtest.h>

#include <string>

#include "emulator/emulator.h"
#include "kwtools/kwtools.h"
#include "kwtools/test_strings.h"
#include "machine/machine.h"

namespace kwtools {
namespace {

TEST(ToolsStart, KeepsTheCommandTailAsDosStoresIt) {
  const std::string tails[] = {"", " X", " /a  b\t", std::string(126, 'T')};
  for (const std::string& tail : tails) {
    emulator::Config config;
    config.command_tail = tail;
    emulator::pc().reset(config);
    command_tail = test_strings::string_of("left over from before");
    tools_start();
    EXPECT_EQ(test_strings::text_of(command_tail), tail);
  }
}

TEST(ToolsStart, CopiesTheLengthByteAndThatManyCharactersAsTheyStand) {
  emulator::pc().reset(emulator::Config{});
  const uint16_t prefix = machine::program_prefix_segment();
  std::string expected;
  machine::write_byte(prefix, 0x80, 127);
  for (int i = 0; i < 127; ++i) {
    const uint8_t c = static_cast<uint8_t>(i == 5 ? '\r' : i == 6 ? 0 : 0x80 + i);
    machine::write_byte(prefix, static_cast<uint16_t>(0x81 + i), c);
    expected += static_cast<char>(c);
  }
  tools_start();
  EXPECT_EQ(test_strings::text_of(command_tail), expected);
}

}  // namespace
}  // namespace kwtools
