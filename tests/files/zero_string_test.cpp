// Zero-terminated strings: end, copy, append within a bound.
#include "files/zero_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kwtools/test_strings.h"

namespace files {
namespace {

using namespace std::string_literals;

// Bytes that no operation should write; a destination is checked for them beyond its end.
constexpr char untouched = '\x7F';

// Checks the zero-terminated string operations: finding the end, copying, converting from the
// runtime's string type and appending. The bound max counts characters without the terminator, so
// a buffer needs max + 1 bytes. Stray writes show up through marker bytes behind the expected text
// or through buffers of just the needed size. The copying and appending calls return their
// destination, or null for a null one, which is what lets them be nested.
TEST(ZeroStringEnd, FindsTheTerminator) {
  char text[] = "CONFIG.SYS";
  EXPECT_EQ(zero_string_end(text), text + 10);
  char empty[] = "";
  EXPECT_EQ(zero_string_end(empty), empty);
  EXPECT_EQ(zero_string_end(nullptr), nullptr);
}

// With max 3, "abcdef" writes four bytes, three letters and the terminator. With max 0 not even a
// terminator is written, so the destination keeps its old content. A null source acts like an
// empty one.
TEST(ZeroStringCopy, CopiesUpToTheTerminatorOrMax) {
  struct Case {
    const char* src;
    uint16_t max;
    std::string expected;  // dest's bytes afterwards, terminator included when one is written
  };
  const Case cases[] = {
      {"abc", 10, "abc\0"s}, {"abcdef", 3, "abc\0"s}, {"abc", 3, "abc\0"s},
      {"", 5, "\0"s},        {nullptr, 5, "\0"s},     {"abc", 0, ""},  // nothing written at all
      {nullptr, 0, ""},
  };
  for (const Case& test : cases) {
    std::vector<char> dest(16, untouched);
    EXPECT_EQ(zero_string_copy(dest.data(), test.src, test.max), dest.data());
    // Fills up to the 16 bytes of dest: "abc" and its terminator are followed by 12 markers.
    // Comparing the full buffer catches a write behind the terminator.
    std::string expected = test.expected + std::string(16 - test.expected.size(), untouched);
    EXPECT_EQ(std::string(dest.begin(), dest.end()), expected)
        << (test.src ? test.src : "null") << " max " << test.max;
  }
}

TEST(ZeroStringCopy, NullDestinationWritesNothing) {
  EXPECT_EQ(zero_string_copy(nullptr, "abc", 3), nullptr);
  EXPECT_EQ(zero_string_copy(nullptr, nullptr, 0), nullptr);
}

TEST(ZeroStringFrom, CopiesTheCharactersAndATerminator) {
  const std::string sources[] = {"", "TARPIN.SYS", "a\0b"s, std::string(255, 'n')};
  for (const std::string& src : sources) {
    // Room for the longest source of 255 characters, its terminator and one marker byte.
    std::vector<char> dest(257, untouched);
    EXPECT_EQ(zero_string_from(dest.data(), test_strings::string_of(src)), dest.data());
    // Built from a length and not up to the first NUL, because one source has a NUL inside.
    EXPECT_EQ(std::string(dest.data(), src.size()), src);
    EXPECT_EQ(dest[src.size()], '\0');
    EXPECT_EQ(dest[src.size() + 1], untouched);
  }
  EXPECT_EQ(zero_string_from(nullptr, test_strings::string_of("x")), nullptr);
}

// The bound is for the resulting text, not for the part added: "C:\\DOS" has 6 characters, so max
// 8 leaves room for two more and gives "C:\\DOS\\N". A destination already longer than max is
// neither extended nor shortened.
TEST(ZeroStringAppend, KeepsTheWholeWithinMax) {
  struct Case {
    std::string dest;
    const char* src;
    uint16_t max;
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\DOS", "\\NUL", 255, "C:\\DOS\\NUL"},
      {"C:\\DOS", "\\NUL", 8, "C:\\DOS\\N"},
      {"C:\\DOS", "\\NUL", 6, "C:\\DOS"},  // already full
      {"C:\\DOS", "\\NUL", 2, "C:\\DOS"},  // more than max already: left alone
      {"", "NUL", 255, "NUL"},
      {"", "NUL", 0, ""},
      {"abc", "", 10, "abc"},
      {"abc", nullptr, 10, "abc"},
      {std::string(254, 'd'), "\\NUL", 255, std::string(254, 'd') + "\\"},
  };
  for (const Case& test : cases) {
    // Exactly as large as the operation may use, so that a sanitised build catches overruns.
    std::vector<char> dest(std::max<size_t>(test.max, test.dest.size()) + 1);
    // In the row with max 2 the six characters present decide the buffer's size, which is then 7.
    std::copy(test.dest.begin(), test.dest.end(), dest.begin());
    dest[test.dest.size()] = 0;
    EXPECT_EQ(zero_string_append(dest.data(), test.src, test.max), dest.data());
    EXPECT_EQ(std::string(dest.data()), test.expected);
  }
  EXPECT_EQ(zero_string_append(nullptr, "x", 5), nullptr);
}

TEST(ZeroStrings, CallsChain) {
  char buffer[32];
  // The innermost call runs first and starts the text. The same 31 fits each call because append
  // counts what is already there, leaving the last of the 32 bytes for the terminator.
  zero_string_append(zero_string_append(zero_string_copy(buffer, "C:", 31), "\\TOOLS", 31), "\\NUL",
                     31);
  EXPECT_STREQ(buffer, "C:\\TOOLS\\NUL");
}

}  // namespace
}  // namespace files
