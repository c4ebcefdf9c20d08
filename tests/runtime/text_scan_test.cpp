// The text primitives: this target's and the portable ones against the plain meaning of each
// (one character at a time), on chosen blocks and on pseudo-random ones at every alignment, and
// never a byte touched outside the block.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "runtime/text_scan.h"
#include "runtime/text_scan_portable.h"

namespace runtime {
namespace {

// Each primitive's meaning, one character at a time.
uint16_t plain_find_byte(const std::vector<uint8_t>& chars, uint8_t c) {
  // A miss gives the block's size, so an empty block gives 0. The 16-bit index suits blocks of up
  // to 0xFFFF characters; in a longer one without the byte it would wrap and the loop would not
  // end.
  uint16_t i = 0;
  while (i < chars.size() && chars[i] != c)
    ++i;
  return i;
}

// Control here means below 0x20, so 0x7F and the high characters are passed over:
// "\xFF\x7F\xFF\x7F\x1F\x20" gives 4, the place of 0x1F.
uint16_t plain_find_control(const std::vector<uint8_t>& chars) {
  uint16_t i = 0;
  while (i < chars.size() && chars[i] >= 0x20)
    ++i;
  return i;
}

// The answer is the number of characters before the mark, the mark itself not counted: "line
// one\nline two\r" gives 8. Tab and NUL do not stop it, though they stop plain_find_control.
uint16_t plain_mark(const std::vector<uint8_t>& chars) {
  uint16_t i = 0;
  while (i < chars.size() && chars[i] != carriage_return && chars[i] != line_feed &&
         chars[i] != end_of_file_mark)
    ++i;
  return i;
}

// A table as upper-casing needs one: a to z become A to Z, and some high characters change too.
struct CaseTable {
  uint8_t entries[256];
};

CaseTable make_case_table() {
  CaseTable table;
  // The counter is an int because a uint8_t could not reach 256 and the loop would not end.
  for (int c = 0; c < 256; ++c)
    table.entries[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
  table.entries[0x81] = 0x9A;
  table.entries[0x84] = 0x8E;
  table.entries[0xA4] = 0xA5;
  // The last entry turns a high character into a plain one, so an implementation that keeps the
  // high bit or stops one entry short gives a wrong answer.
  table.entries[0xFF] = 'Y';
  return table;
}

const CaseTable case_table = make_case_table();

// One signature for each primitive, so that check_block can put both sets through the same
// comparisons.
struct Implementation {
  const char* name;
  uint16_t (*find_byte)(const uint8_t*, uint16_t, uint8_t);
  uint16_t (*find_control)(const uint8_t*, uint16_t);
  void (*upper_case_block)(uint8_t*, uint16_t, const uint8_t*);
  uint16_t (*copy_to_mark)(const uint8_t*, uint16_t, uint8_t*);
};

const Implementation implementations[] = {
    {"this target's", find_byte, find_control, upper_case_block, copy_to_mark},
    {"portable", portable::find_byte, portable::find_control, portable::upper_case_block,
     portable::copy_to_mark},
};

constexpr std::size_t guard_size = 32;
constexpr uint8_t guard = 0xA5;

// A block placed `offset` bytes into a buffer, with guard bytes after it: the wide loads of a
// target read whole blocks, and must not write past the end.
struct Placed {
  std::vector<uint8_t> buffer;
  std::size_t offset;
  std::size_t size;

  // The whole buffer starts as guard bytes and the characters are laid over its middle, so the
  // `at` bytes before the block are guards too. At offset 0 there are none in front.
  Placed(const std::vector<uint8_t>& chars, std::size_t at)
      : buffer(at + chars.size() + guard_size, guard), offset(at), size(chars.size()) {
    std::copy(chars.begin(), chars.end(), buffer.begin() + at);
  }
  uint8_t* data() { return buffer.data() + offset; }
  std::vector<uint8_t> contents() const {
    return {buffer.begin() + offset, buffer.begin() + offset + size};
  }
  bool guards_intact() const {
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      // Looks at both sides of the block; the block's own bytes may hold the guard value or
      // anything else.
      if ((i < offset || i >= offset + size) && buffer[i] != guard) return false;
    }
    return true;
  }
};

std::vector<uint8_t> bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}

// Checks every implementation on one block at every alignment within 16 bytes.
void check_block(const std::vector<uint8_t>& chars, uint8_t wanted) {
  // The expected upper-case text comes straight from the table, one character at a time, without
  // any of the code under test.
  const uint8_t* table = case_table.entries;
  std::vector<uint8_t> upper = chars;
  for (uint8_t& c : upper)
    c = table[c];
  const uint16_t count = static_cast<uint16_t>(chars.size());
  const uint16_t mark = plain_mark(chars);
  for (const Implementation& implementation : implementations) {
    // Sixteen offsets in a row meet each alignment within 16 bytes once, whatever address the
    // vector's storage starts at.
    for (std::size_t at = 0; at < 16; ++at) {
      SCOPED_TRACE(std::string(implementation.name) + ", " + std::to_string(chars.size()) +
                   " characters at offset " + std::to_string(at));
      Placed block(chars, at);
      EXPECT_EQ(implementation.find_byte(block.data(), count, wanted),
                plain_find_byte(chars, wanted));
      EXPECT_EQ(implementation.find_control(block.data(), count), plain_find_control(chars));

      // Upper-casing works in place, so it gets its own copy; `block` must keep the original
      // characters for copy_to_mark below.
      Placed cased(chars, at);
      implementation.upper_case_block(cased.data(), count, table);
      EXPECT_EQ(cased.contents(), upper);
      EXPECT_TRUE(cased.guards_intact());

      Placed copy(std::vector<uint8_t>(chars.size(), 0), at);
      // A wrong count ends check_block here, for this block only; the calling test goes on unless
      // it looks for failures itself.
      ASSERT_EQ(implementation.copy_to_mark(block.data(), count, copy.data()), mark);
      // Only the characters before the mark are compared. A primitive may also write the rest of
      // the `count` bytes, as a copy by whole blocks does, but the guards begin right after them.
      EXPECT_EQ(std::vector<uint8_t>(copy.data(), copy.data() + mark),
                std::vector<uint8_t>(chars.begin(), chars.begin() + mark));
      EXPECT_TRUE(copy.guards_intact());
      EXPECT_EQ(block.contents(), chars);
    }
  }
}

TEST(TextScan, ChosenBlocksGiveThePlainAnswers) {
  struct Case {
    const char* what;
    // Text holding a NUL needs an explicit size: "ab\0cd" with size 5 keeps all five bytes, while
    // the bare literal would end after "ab".
    std::string chars;
    uint8_t wanted;
  };
  const std::string long_text(200, 'q');
  // The literal with "\x94\x81" is split before "ber.sys" because b and e are hexadecimal digits,
  // which the escape would otherwise take in.
  const Case cases[] = {
      {"empty", "", 'x'},
      {"one character, found", "x", 'x'},
      {"nothing to find", "DEVICE=C:\\DOS\\HIMEM.SYS", 'x'},
      {"found in the last place of a block of 16", "abcdefghijklmnoT", 'T'},
      {"found first in the second block", "abcdefghijklmnopT", 'T'},
      {"a Tab is a control character but no mark", "rem\tone\ttwo three four\r\n", 'w'},
      {"Ctrl-Z ends the copy", "first part\x1Asecond part", '\x1A'},
      {"LF before CR", "line one\nline two\r", '\n'},
      {"NUL is found", std::string("ab\0cd", 5), '\0'},
      {"accented and plain small letters", "\x81\x84\x82 abc xyz `{ @[ \xA4\xE1", '{'},
      {"high characters in a word of plain ones",
       "DEVICE=\x94\x81"
       "ber.sys /x",
       0x81},
      {"the letters' neighbours stay, over more than a block", "`az{AZ@[ `az{AZ@[ `az{AZ@[", '['},
      {"long line, the mark far in", long_text + "\r\n", '\r'},
      {"FFh and 7Fh", "\xFF\x7F\xFF\x7F\x1F\x20", 0xFF},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    check_block(bytes_of(test.chars), test.wanted);
  }
}

TEST(TextScan, PseudoRandomBlocksGiveThePlainAnswers) {
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing block
  // comes again on the next run.
  std::mt19937 random(20270103);
  // Characters drawn mostly from plain text, with marks, other control characters, small
  // letters' neighbours and high characters among them.
  const std::string common = "abcxyzABCXYZ `{@[=\\/.:0123456789";
  const uint8_t rare[] = {0x0D, 0x0A, 0x1A, 0x09, 0x00, 0x1F, 0x80, 0x81, 0x84, 0xA4, 0xFF, 0x7F};
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 299, so empty blocks and ones with an incomplete last group of 16 both
    // turn up.
    std::vector<uint8_t> chars(random() % 300);
    // Ranges from 1, where each character is a rare one, to 64, where about one in 64 is and the
    // scans run far before they stop.
    const unsigned rare_one_in = 1 + random() % 64;
    for (uint8_t& c : chars) {
      c = random() % rare_one_in == 0 ? rare[random() % sizeof rare]
                                      : static_cast<uint8_t>(common[random() % common.size()]);
    }
    const uint8_t wanted =
        random() % 2 == 0 ? rare[random() % sizeof rare] : static_cast<uint8_t>(random());
    check_block(chars, wanted);
    // Stops at the first failing block; otherwise thousands of later rounds could bury its
    // message.
    if (HasFailure()) return;
  }
}

TEST(TextScan, TheLongestBlockIsScannedToItsEnd) {
  // 0xFFFF is the largest count the parameter holds. An implementation that rounds it up in 16
  // bits would wrap: 0xFFFF + 15 becomes 0x000E. The only stop is in the last place, index 0xFFFE,
  // and a miss would give 0xFFFF instead.
  std::vector<uint8_t> chars(0xFFFF, 'a');
  chars.back() = carriage_return;
  for (const Implementation& implementation : implementations) {
    SCOPED_TRACE(implementation.name);
    EXPECT_EQ(implementation.find_byte(chars.data(), 0xFFFF, carriage_return), 0xFFFE);
    EXPECT_EQ(implementation.find_control(chars.data(), 0xFFFF), 0xFFFE);
    std::vector<uint8_t> copy(0xFFFF);
    EXPECT_EQ(implementation.copy_to_mark(chars.data(), 0xFFFF, copy.data()), 0xFFFE);
  }
}

}  // namespace
}  // namespace runtime
