// Bounded string edits: trim, pad, last character, append.
#include <gtest/gtest.h>

#include <string>

#include "kwtools/kwtools.h"
#include "kwtools/test_strings.h"

namespace kwtools {
namespace {

using test_strings::string_of;
using test_strings::text_of;
using namespace std::string_literals;

TEST(Trim, RemovesBlanksTabsAndNulsFromBothEndsOnly) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {" \tabc \0"s, "abc"},
      {" \t\0 \0\t"s, ""},
      {"", ""},
      {"DEVICE = C:\\X.SYS", "DEVICE = C:\\X.SYS"},
      {"  two  words\t", "two  words"},
      {"a\0b"s, "a\0b"s},
      {"\r\nx\r", "\r\nx\r"},  // line ends are no blanks
      {std::string(254, ' ') + "z", "z"},
      {"z" + std::string(254, '\0'), "z"},
  };
  for (const Case& test : cases) {
    BoundedString s = string_of(test.input);
    trim(s);
    EXPECT_EQ(text_of(s), test.expected);
  }
}

TEST(PadToLength, FillsUpOrCutsToExactlyN) {
  struct Case {
    std::string input;
    uint8_t n;
    uint8_t fill;
    std::string expected;
  };
  const Case cases[] = {
      {"abc", 5, '-', "abc--"},
      {"abcdef", 4, '-', "abcd"},
      {"abc", 0, '-', ""},
      {"", 3, ' ', "   "},
      {"abc", 3, '-', "abc"},
      {"", 255, 0xB0, std::string(255, '\xB0')},
      {std::string(255, 'q'), 255, '-', std::string(255, 'q')},
  };
  for (const Case& test : cases) {
    BoundedString result = pad_to_length(string_of(test.input), test.n, test.fill);
    EXPECT_EQ(result.length, test.n);
    EXPECT_EQ(text_of(result), test.expected);
  }
}

TEST(LastChar, IsTheCharacterAtTheLengthOrNul) {
  EXPECT_EQ(last_char(string_of("")), 0);
  EXPECT_EQ(last_char(string_of("ab")), 'b');
  EXPECT_EQ(last_char(string_of(std::string(254, 'a') + "\xC4")), 0xC4);
}

TEST(AppendChar, GrowsByOneUpTo255) {
  struct Case {
    size_t length;
    size_t expected_length;
    bool appended;
  };
  const Case cases[] = {{0, 1, true}, {254, 255, true}, {255, 255, false}};
  for (const Case& test : cases) {
    BoundedString s = string_of(std::string(test.length, 'a'));
    append_char(s, 'Z');
    EXPECT_EQ(s.length, test.expected_length);
    EXPECT_EQ(last_char(s), test.appended ? 'Z' : 'a');
  }
}

TEST(AppendString, AddsWhatFitsAndDropsTheRest) {
  struct Case {
    std::string dest;
    std::string src;
    std::string expected;
  };
  const Case cases[] = {
      {"Device=", "C:\\TARPIN.SYS", "Device=C:\\TARPIN.SYS"},
      {"", "", ""},
      {"abc", "", "abc"},
      {"", "abc", "abc"},
      {std::string(250, 'x'), "0123456789", std::string(250, 'x') + "01234"},
      {std::string(255, 'x'), "0123456789", std::string(255, 'x')},
      {std::string(200, 'x'), std::string(100, 'y'), std::string(200, 'x') + std::string(55, 'y')},
  };
  for (const Case& test : cases) {
    BoundedString dest = string_of(test.dest);
    append_string(dest, string_of(test.src));
    EXPECT_EQ(text_of(dest), test.expected);
  }
}

TEST(AppendString, ToItselfDoublesWhatFits) {
  BoundedString s = string_of("ab");
  append_string(s, s);
  EXPECT_EQ(text_of(s), "abab");
  BoundedString long_one = string_of(std::string(200, 'r'));
  append_string(long_one, long_one);
  EXPECT_EQ(text_of(long_one), std::string(255, 'r'));
}

TEST(CharPosition, FirstOneBasedPositionOrZero) {
  struct Case {
    uint8_t c;
    std::string s;
    uint8_t expected;
  };
  const Case cases[] = {
      {'b', "abcb", 2}, {'z', "abc", 0}, {'a', "", 0},
      {'a', "a", 1},    {0, "ab\0"s, 3}, {'!', std::string(254, '.') + "!", 255},
      {'B', "abc", 0},  // case matters
  };
  for (const Case& test : cases) {
    EXPECT_EQ(char_position(test.c, string_of(test.s)), test.expected) << test.s;
  }
}

TEST(FillString, RepeatsOneCharacter) {
  EXPECT_EQ(text_of(fill_string(78, 0xC4)), std::string(78, '\xC4'));
  EXPECT_EQ(fill_string(0, 'x').length, 0);
  EXPECT_EQ(text_of(fill_string(255, 0)), std::string(255, '\0'));
}

TEST(FillStringInto, ReplacesTheWholeDestination) {
  BoundedString dest = string_of("a longer text than the fill");
  fill_string_into(3, '=', dest);
  EXPECT_EQ(text_of(dest), "===");
  fill_string_into(0, '=', dest);
  EXPECT_EQ(dest.length, 0);
}

}  // namespace
}  // namespace kwtools
