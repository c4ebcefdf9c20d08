// --answer NAME=VALUE: the names and values taken, the ones refused with what is wrong, and the
// keys each answer types.
#include "command_line/answers.h"

#include <gtest/gtest.h>

#include "command_line/options.h"
#include "emulator/test_machine.h"
#include "installer/questions.h"
#include "run/answer_keys.h"

namespace run {
using namespace command_line;
namespace {

using emulator::testing::describe;

// Adds the texts one after another to the same Answers, as repeated --answer options would be. A
// refusal is reported with its message but does not stop the loop, so the caller still gets
// whatever was accepted.
Answers taken(std::initializer_list<const char*> given) {
  Answers answers;
  for (const char* one : given)
    EXPECT_EQ(add_answer(answers, one), "") << one;
  return answers;
}

TEST(Answers, ValuesTakenInAnyCase) {
  // Only the values may vary in case: the names are given as the program spells them, and "Create"
  // with a capital is refused in the next test.
  const Answers a = taken({"drive=c", "create=YES", "move=No", "delete-backup=yes",
                           "delete-marked-backup=nO", "parameters=/P:378 /Q"});
  EXPECT_EQ(a.drive, 'C');
  EXPECT_EQ(a.create, true);
  EXPECT_EQ(a.move, false);
  EXPECT_EQ(a.delete_backup, true);
  EXPECT_EQ(a.delete_marked_backup, false);
  ASSERT_TRUE(a.parameters);
  // "/P:378 /Q" is 6 characters, a space and 2 more, so 9: the text after the first = is kept
  // whole, blank included.
  EXPECT_EQ(a.parameters->size(), 9u);
  EXPECT_TRUE(taken({"parameters="}).parameters->empty()) << "an empty field is an answer";
  EXPECT_FALSE(taken({"drive=A"}).parameters) << "without it the field is kept";
}

TEST(Answers, BadNamesAndValuesAreNamed) {
  // One character over the limit. The row that uses it spells out 127 and 128, so a change to
  // max_parameters_length must change that text as well.
  const std::string long_text(installer::questions::max_parameters_length + 1, 'x');
  const struct {
    std::string given;
    const char* wanted;
  } rows[] = {
      {"drive", "--answer drive: give NAME=VALUE"},
      {"drive=D", "--answer drive=D: drive takes A, B or C"},
      {"drive=", "drive takes A, B or C"},
      {"drive=CC", "drive takes A, B or C"},
      {"create=ye", "--answer create=ye: create takes yes or no"},
      {"move=", "move takes yes or no"},
      {"delete-backup=true", "delete-backup takes yes or no"},
      {"Create=yes", "unknown name Create"},
      {"keys=yes", "unknown name keys; the names are drive, parameters"},
      {"parameters=" + long_text, "at most 127 characters, not 128"},
      {"parameters=/P\t1", "character 3 is a control character"},
      {"parameters=\xE2\x82\xAC", "character 1 is a character that code page 437 does not have"},
      {"parameters=\xFF", "character 1 is bytes that are not UTF-8"},
  };
  // The wanted text is searched for inside the message, so a row may give just the part that
  // matters. Each row starts with empty Answers, so that none is refused for repeating a name.
  for (const auto& row : rows) {
    Answers answers;
    EXPECT_NE(add_answer(answers, row.given).find(row.wanted), std::string::npos)
        << row.given << ": " << add_answer(answers, row.given);
  }
  Answers twice = taken({"move=yes"});
  // A repeated name is refused even with a different value, and the message gives the name alone.
  // The same Answers still takes another name afterwards.
  EXPECT_EQ(add_answer(twice, "move=no"), "--answer move is given twice");
  // Exactly max_parameters_length characters are accepted, which with the refused 128 above pins
  // the limit from both sides.
  EXPECT_EQ(add_answer(twice, "parameters=" +
                                  std::string(installer::questions::max_parameters_length, 'x')),
            "");
}

TEST(Answers, OnTheCommandLine) {
  auto parse = [](std::vector<std::string> arguments) {
    // The lookup handed to parse_options finds nothing whatever name it is asked for, so the
    // results depend on the arguments alone.
    return parse_options(arguments, [](const char*) -> const char* { return nullptr; });
  };
  // Both spellings are covered: the value as the next argument, and joined with =. In
  // "--answer=create=no" only the first = ends the option's name, which leaves create=no as the
  // answer.
  const ParsedOptions parsed = parse({"--answer", "drive=B", "--answer=create=no", "--dry-run"});
  ASSERT_EQ(parsed.error, "");
  ASSERT_TRUE(parsed.options.answers);
  EXPECT_EQ(parsed.options.answers->drive, 'B');
  EXPECT_EQ(parsed.options.answers->create, false);
  EXPECT_TRUE(parsed.options.dry_run);
  // With no --answer, options.answers stays empty, which is different from an Answers holding no
  // values.
  EXPECT_FALSE(parse({"--keys", "c"}).options.answers);
  // Answers and typed keys exclude each other in either order. The two checks differ in which
  // option comes second, and each expects that second option in the message.
  EXPECT_NE(parse({"--answer", "drive=c", "--keys", "c"}).error.find("--keys"), std::string::npos);
  EXPECT_NE(parse({"--keys-file", "f", "--answer", "drive=c"}).error.find("--answer"),
            std::string::npos);
  EXPECT_EQ(parse({"--answer"}).error, "--answer needs NAME=VALUE");
  // The message of add_answer reaches the command line's error unchanged.
  EXPECT_EQ(parse({"--answer", "move=maybe"}).error, "--answer move=maybe: move takes yes or no");
  EXPECT_EQ(parse({"--dry-run=yes"}).error, "--dry-run takes no value");
}

TEST(Answers, KeysOfEachAnswer) {
  const Answers a = taken({"drive=b", "create=no", "move=yes", "parameters=/Q"});
  // Each key is a BIOS key word: scan code in the high byte, character in the low one. Drive B
  // gives 3042, scan code 30h with 'B', and then Enter, 1C0D. The drive is typed as a capital,
  // while yes and no are typed as small y and n.
  const struct {
    Question question;
    const char* keys;  // as describe() shows them; null: no answer
  } rows[] = {
      {Question::drive, "0:3042 0:1C0D "},
      {Question::create, "0:316E 0:1C0D "},
      {Question::move, "0:1579 0:1C0D "},
      // ESC empties the field before the text goes in.
      {Question::parameters, "0:011B 0:352F 0:1051 0:1C0D "},
      {Question::delete_backup, nullptr},
      {Question::delete_hidden_backup, nullptr},
  };
  for (const auto& row : rows) {
    // A question without an answer gives an empty optional and not an empty list of keys, so a
    // caller can tell the two apart.
    const auto keys = answer_keys(a, row.question);
    if (row.keys == nullptr) {
      EXPECT_FALSE(keys) << static_cast<int>(row.question);
    } else {
      ASSERT_TRUE(keys) << static_cast<int>(row.question);
      EXPECT_EQ(describe(*keys), row.keys) << static_cast<int>(row.question);
    }
  }
  // The parameters question is the exception: with nothing given it still has keys, where the
  // delete questions above have none.
  const auto kept = answer_keys(Answers{}, Question::parameters);
  ASSERT_TRUE(kept);
  EXPECT_EQ(describe(*kept), "0:1C0D ") << "the field is kept with Enter alone";
}

}  // namespace
}  // namespace run
