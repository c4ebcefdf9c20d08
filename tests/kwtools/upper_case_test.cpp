// Upper case by table, for plain and accented letters.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kwtools/kwtools.h"
#include "kwtools/test_strings.h"

namespace kwtools {
namespace {

using test_strings::string_of;
using test_strings::text_of;

// Every code that upper-casing changes, with what it becomes.
const std::map<int, int>& changed_codes() {
  static const std::map<int, int> codes = [] {
    std::map<int, int> m;
    for (int c = 'a'; c <= 'z'; ++c)
      m[c] = c - 0x20;
    m.insert({{0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41},
              {0x86, 0x8F}, {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45},
              {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F},
              {0x95, 0x4F}, {0x94, 0x99}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59},
              {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5}});
    return m;
  }();
  return codes;
}

TEST(UpperCaseTable, ChangesExactlyTheSmallLettersAndEveryOtherCodeStays) {
  const uint8_t* table = get_upper_case_table();
  ASSERT_EQ(changed_codes().size(), 51u);
  for (int c = 0; c < 256; ++c) {
    auto changed = changed_codes().find(c);
    int expected = changed == changed_codes().end() ? c : changed->second;
    EXPECT_EQ(table[c], expected) << "code " << std::hex << c;
  }
}

TEST(UpperCaseChar, Examples) {
  struct Case {
    uint8_t c;
    uint8_t expected;
  };
  const Case cases[] = {
      {0x84, 0x8E},                                            // ä -> Ä
      {0x83, 'A'},                                             // â -> A
      {0x98, 'Y'},                                             // ÿ -> Y
      {0xE1, 0xE1},                                            // ß stays
      {0x8E, 0x8E},                                            // Ä stays
      {0x7B, 0x7B},                                            // { after z
      {0x60, 0x60},                                            // ` before a
      {'a', 'A'},   {'z', 'Z'},   {'Q', 'Q'},   {0x9F, 0x9F},  // ƒ stays
      {0xA5, 0xA5}, {0xE0, 0xE0}, {0x00, 0x00}, {0xFF, 0xFF},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(upper_case_char(test.c), test.expected) << "code " << std::hex << int(test.c);
  }
}

TEST(UpperCase, SmallLettersAndAccentedLettersBecomeTheirCapitals) {
  std::string small, capitals;
  for (auto [code, capital] : changed_codes()) {
    small += static_cast<char>(code);
    capitals += static_cast<char>(capital);
  }
  BoundedString s = string_of(small);
  upper_case(s);
  EXPECT_EQ(s.length, 51);
  EXPECT_EQ(text_of(s), capitals);
}

TEST(UpperCase, LeavesEverythingElseAndTheLength) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"Tarpin.sys /x:1", "TARPIN.SYS /X:1"},
      {"\x80\x8E\x8F\x90\x92\x99\x9A\xA5\x9F\xE1\xE0\xE2",
       "\x80\x8E\x8F\x90\x92\x99\x9A\xA5\x9F\xE1\xE0\xE2"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
      {std::string(255, 'x'), std::string(255, 'X')},
  };
  for (const Case& test : cases) {
    BoundedString s = string_of(test.input);
    upper_case(s);
    EXPECT_EQ(text_of(s), test.expected);
  }
}

// Every code at every place of a word, next to ASCII and to codes above 7Fh: the string is
// changed several characters at a time where it can be, and the result is the table's.
TEST(UpperCase, EveryCodeAtEveryPlaceBecomesWhatTheTableSays) {
  const std::string neighbours[] = {"", "a", "Zz", "\x84", "m\x81", "{`", "\x7F\x80"};
  for (int c = 0; c < 256; ++c) {
    for (const std::string& before : neighbours) {
      for (int offset = 0; offset < 9; ++offset) {
        std::string text = before + std::string(offset, 'q') + static_cast<char>(c) + "b@z{~";
        std::string expected;
        for (char ch : text)
          expected += static_cast<char>(upper_case_char(static_cast<uint8_t>(ch)));
        BoundedString s = string_of(text);
        upper_case(s);
        ASSERT_EQ(text_of(s), expected) << "code " << std::hex << c << " after " << std::dec
                                        << before.size() + offset << " characters";
      }
    }
  }
}

TEST(TranslateString, UsesTheGivenTable) {
  uint8_t rot[256];
  for (int c = 0; c < 256; ++c)
    rot[c] = static_cast<uint8_t>(c + 1);
  BoundedString s = string_of("HAL\xFF");
  translate_string(s, rot);
  EXPECT_EQ(text_of(s), std::string("IBM\0", 4));
}

}  // namespace
}  // namespace kwtools
