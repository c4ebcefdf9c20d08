// Key events as the US keyboard gives them: characters, named keys, typed text.
#include <gtest/gtest.h>

#include <cstdint>

#include "emulator/emulator.h"

namespace emulator {
namespace {

// Checks the events built by the keys helpers against literal BIOS key words, which hold the scan
// code in the high byte and the character in the low byte. Single characters go through
// keys::character, the other keys through constants and small builder functions, and a string
// through keys::text. The events are plain values compared field by field, so no test here resets
// a machine.
TEST(Keys, CharactersCarryTheScanCodeOfTheirUsKey) {
  struct Case {
    std::uint8_t c;
    std::uint16_t word;
  } cases[] = {
      {'a', 0x1E61},  {'A', 0x1E41},  {'z', 0x2C7A},  {'1', 0x0231},  {'!', 0x0221},
      {'0', 0x0B30},  {' ', 0x3920},  {'\\', 0x2B5C}, {'/', 0x352F},  {'?', 0x353F},
      {':', 0x273A},  {'"', 0x2822},  {'~', 0x297E},  {'.', 0x342E},  {'$', 0x0524},
      {'_', 0x0C5F},  {'=', 0x0D3D},  {'}', 0x1B7D},  {'\r', 0x1C0D}, {0x1B, 0x011B},
      {0x08, 0x0E08}, {'\t', 0x0F09}, {0x03, 0x2E03}, {0xE0, 0x00E0}, {0x82, 0x0082},
  };
  // Shifted pairs share a scan code: '1' is 0231h and '!' is 0221h. The bytes E0h and 82h come out
  // with scan code 0.
  for (const Case& c : cases) {
    const KeyEvent key = keys::character(c.c);
    EXPECT_EQ(key.kind, KeyEvent::Kind::key);
    EXPECT_EQ(key.bios_word, c.word) << c.c;
  }
}

// A grey key has the scan code of its plain twin but E0h as low byte: left is 4B00h, grey_left
// 4BE0h. ctrl takes either case and yields the control code, so 'P' gives 10h.
TEST(Keys, NamedKeys) {
  struct Case {
    KeyEvent key;
    std::uint16_t word;
  } cases[] = {
      {keys::enter, 0x1C0D},
      {keys::escape, 0x011B},
      {keys::backspace, 0x0E08},
      {keys::tab, 0x0F09},
      {keys::left, 0x4B00},
      {keys::right, 0x4D00},
      {keys::up, 0x4800},
      {keys::down, 0x5000},
      {keys::home, 0x4700},
      {keys::end, 0x4F00},
      {keys::page_up, 0x4900},
      {keys::page_down, 0x5100},
      {keys::del, 0x5300},
      {keys::grey_left, 0x4BE0},
      {keys::grey_right, 0x4DE0},
      {keys::grey_home, 0x47E0},
      {keys::grey_end, 0x4FE0},
      {keys::grey_del, 0x53E0},
      {keys::ctrl_left, 0x7300},
      {keys::ctrl_right, 0x7400},
      {keys::function_key(1), 0x3B00},
      {keys::function_key(10), 0x4400},
      {keys::function_key(11), 0x8500},
      {keys::function_key(12), 0x8600},
      {keys::ctrl('c'), 0x2E03},
      {keys::ctrl('P'), 0x1910},
      {keys::ctrl('q'), 0x1011},
      {keys::alt_numpad(224), 0x00E0},
      {keys::bios(0x1234), 0x1234},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.key.bios_word, c.word) << std::hex << c.word;
  // These two are told apart by their kind, so no key word is compared.
  EXPECT_EQ(keys::insert.kind, KeyEvent::Kind::insert);
  EXPECT_EQ(keys::ctrl_break.kind, KeyEvent::Kind::ctrl_break);
}

TEST(Keys, TextIsTypedCharacterByCharacter) {
  const std::vector<KeyEvent> typed = keys::text("Ab1");
  ASSERT_EQ(typed.size(), 3u);
  EXPECT_EQ(typed[0].bios_word, 0x1E41);
  EXPECT_EQ(typed[1].bios_word, 0x3062);
  EXPECT_EQ(typed[2].bios_word, 0x0231);
}

}  // namespace
}  // namespace emulator
