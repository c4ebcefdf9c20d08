// Terminal input as PC keys: single keys, sequences, held escapes, UTF-8.
#include "terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include "emulator/test_machine.h"

namespace terminal {
namespace {

using emulator::KeyEvent;
using emulator::testing::describe;
namespace keys = emulator::keys;

// Feeds bytes, as a terminal would send them, to a KeyTranslator and compares the key events that
// come out with the expected ones, both rendered by describe(). The table tests go through
// translate(), which gives each input a translator of its own and flushes it, so no held byte
// leaks from one row into the next. The later tests keep one translator across several feed()
// calls instead, because what they check is the state between reads: what is held, and what comes
// out only at the flush. Events are added to the caller's vector, so a test that reuses it clears
// it first.
std::vector<KeyEvent> translate(std::string_view bytes) {
  KeyTranslator translator;
  std::vector<KeyEvent> out;
  translator.feed(bytes, out);
  translator.flush(out);
  return out;
}

// A BIOS key word has the scan code in its high byte and the character in its low byte: 0x1E61 is
// scan code 0x1E with 'a' (0x61). A low byte of zero, as in 0x2D00, means a key without a
// character.
KeyEvent word(std::uint16_t w) {
  return keys::bios(w);
}

TEST(KeyTranslation, SingleKeys) {
  const struct {
    // Read up to its terminating zero, so a row cannot hold a zero byte. Some rows split the
    // literal after \x1b because a hex escape takes every hex digit that follows: "\x1ba" would be
    // one escape, not ESC and 'a'.
    const char* bytes;
    KeyEvent key;
  } rows[] = {
      {"a", word(0x1E61)},
      {"A", word(0x1E41)},
      {"1", word(0x0231)},
      {" ", word(0x3920)},
      {"\r", keys::enter},
      {"\x1b", keys::escape},
      {"\x7f", keys::backspace},
      {"\x08", keys::backspace},
      {"\t", keys::tab},
      {"\x03", keys::ctrl_break},  // Ctrl-C interrupts, as on Linux
      {"\x10", word(0x1910)},
      {"\x11", word(0x1011)},
      {"\x1a", word(0x2C1A)},
      {"\x1c", keys::ctrl_break},
      {"\x1b[A", keys::up},
      {"\x1b[B", keys::down},
      {"\x1b[C", keys::right},
      {"\x1b[D", keys::left},
      {"\x1bOD", keys::left},
      {"\x1b[H", keys::home},
      {"\x1b[F", keys::end},
      {"\x1bOH", keys::home},
      {"\x1b[1~", keys::home},
      {"\x1b[4~", keys::end},
      {"\x1b[7~", keys::home},
      {"\x1b[8~", keys::end},
      {"\x1b[5~", keys::page_up},
      {"\x1b[6~", keys::page_down},
      {"\x1b[2~", keys::insert},
      {"\x1b[3~", keys::del},
      {"\x1b[1;5D", keys::ctrl_left},
      {"\x1b[1;5C", keys::ctrl_right},
      {"\x1bOd", keys::ctrl_left},
      {"\x1b[5D", keys::ctrl_left},
      {"\x1b[1;2D", keys::left},  // Shift is dropped
      {"\x1bOP", keys::function_key(1)},
      {"\x1bOS", keys::function_key(4)},
      {"\x1b[11~", keys::function_key(1)},
      {"\x1b[15~", keys::function_key(5)},
      {"\x1b[17~", keys::function_key(6)},
      {"\x1b[21~", keys::function_key(10)},
      {"\x1b[23~", keys::function_key(11)},
      {"\x1b[24~", keys::function_key(12)},
      {"\x1b[[A", keys::function_key(1)},
      {"\x1b[[E", keys::function_key(5)},
      {"\x1b[1;2P", word(0x5400)},
      {"\x1b[15;5~", word(0x6200)},
      {"\x1b[24;3~", word(0x8C00)},
      {"\x1b[3;5~", word(0x9300)},
      {"\x1b[Z", word(0x0F00)},
      {"\x1bx", word(0x2D00)},
      {"\x1bX", word(0x2D00)},
      {"\x1b"
       "a",
       word(0x1E00)},
      {"\x1bq", word(0x1000)},
      {"\x1bm", word(0x3200)},
      {"\x1b"
       "1",
       word(0x7800)},
      {"\x1b"
       "0",
       word(0x8100)},
      {"\xc3\xa9", word(0x0082)},
      {"\xce\xb1", word(0x00E0)},
  };
  for (const auto& row : rows) {
    // The key is wrapped in a list of one, so a stray extra event fails the row as much as a wrong
    // key does. The message prints the bytes from the second on, which leaves the ESC of a
    // sequence out of the output; a row must therefore never be empty.
    EXPECT_EQ(describe(translate(row.bytes)), describe({row.key}))
        << describe(translate(row.bytes)) << " for " << row.bytes + 1;
  }
}

// A sequence that is complete but names no key gives nothing at all, unlike a broken one, which
// SequencesOfKeys expects back as ESC and its characters.
TEST(KeyTranslation, InputThatIsNoKeyIsDropped) {
  const char* rows[] = {
      "\x1b[I",        // focus in
      "\x1b[?1;2c",    // a terminal's answer to an identification request
      "\xe2\x82\xac",  // the euro sign: not in code page 437
      "\x80",          // a stray continuation byte
      "\xff",          // never part of UTF-8
  };
  for (const char* bytes : rows)
    EXPECT_EQ(describe(translate(bytes)), "") << bytes + 1;
}

// The order of the events counts here, as does where one key ends and the next begins. ESC before
// '-' stays two keys, although ESC before a letter or a digit is a single one in SingleKeys.
TEST(KeyTranslation, SequencesOfKeys) {
  const struct {
    std::string bytes;
    std::vector<KeyEvent> keys;
  } rows[] = {
      {"C\x1b[1;5DX\x1b[3~",
       {keys::character('C'), keys::ctrl_left, keys::character('X'), keys::del}},
      {"\x1b\x1b", {keys::escape, keys::escape}},
      {"\x1b\r", {keys::escape, keys::enter}},
      // ESC, '[' and a byte that cannot be in a sequence: ESC and the characters.
      {"\x1b[\x01", {keys::escape, keys::character('['), keys::ctrl('A')}},
      {"\x1b-", {keys::escape, keys::character('-')}},
      {"\xc3\xa9t\xc3\xa9", {keys::alt_numpad(0x82), keys::character('t'), keys::alt_numpad(0x82)}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(describe(translate(row.bytes)), describe(row.keys));
  }
}

TEST(KeyTranslation, AHeldEscapeWaitsForTheRestOfItsSequence) {
  KeyTranslator translator;
  std::vector<KeyEvent> out;
  translator.feed("\x1b", out);
  EXPECT_TRUE(out.empty());
  // An empty vector alone would also fit a translator that had dropped the byte; holding() tells
  // the two apart.
  EXPECT_TRUE(translator.holding());
  translator.feed("[1;", out);
  EXPECT_TRUE(out.empty());
  translator.feed("5C", out);
  // No flush comes before this check: the final 'C' alone must complete the sequence begun two
  // reads earlier.
  EXPECT_EQ(describe(out), describe({keys::ctrl_right}));
  EXPECT_FALSE(translator.holding());
}

TEST(KeyTranslation, AnEscapeWithNothingAfterItIsTheEscKeyOnFlush) {
  KeyTranslator translator;
  std::vector<KeyEvent> out;
  translator.feed("\x1b", out);
  translator.flush(out);
  EXPECT_EQ(describe(out), describe({keys::escape}));
  EXPECT_FALSE(translator.holding());
  // A sequence cut short is the ESC key and the characters that came after it.
  out.clear();
  // The same translator is used again, so this also shows that the first flush left nothing
  // behind.
  translator.feed("\x1b[1", out);
  translator.flush(out);
  EXPECT_EQ(describe(out), describe({keys::escape, keys::character('['), keys::character('1')}));
}

TEST(KeyTranslation, Utf8SplitAcrossReadsIsOneCharacter) {
  KeyTranslator translator;
  std::vector<KeyEvent> out;
  // The first two of the three bytes of U+2500, a horizontal line, which is 0xC4 in code page 437.
  // Half a character must give neither an event nor a dropped byte.
  translator.feed("\xe2\x94", out);
  EXPECT_TRUE(out.empty());
  translator.feed("\x80", out);
  EXPECT_EQ(describe(out), describe({keys::alt_numpad(0xC4)}));
}

TEST(KeyTranslation, AnEndlessParameterRunIsNotHeldForever) {
  KeyTranslator translator;
  std::vector<KeyEvent> out;
  // No final byte ever comes and nothing is flushed, so the translator has to give up by itself
  // within these 100 digits. The test does not fix the exact limit.
  translator.feed("\x1b[" + std::string(100, '1'), out);
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(describe({out.front()}), describe({keys::escape}));
}

}  // namespace
}  // namespace terminal
