// Which terminals quorvel takes: only those that can move the cursor.
#include "terminal/terminal_type.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace terminal {
namespace {

// Runs terminal_type_problem() under different values of TERM, and with TERM unset, and compares
// the text it returns; an empty text means the terminal is taken. TERM belongs to the whole
// process, so its old value is put back at the end.
TEST(TerminalType, OnlyTerminalsThatMoveTheCursorAreTaken) {
  const struct {
    const char* term;  // null: TERM not set
    const char* problem;
  } rows[] = {
      {"xterm-256color", ""},
      {"vt100", ""},
      {"dumb", "TERM=dumb cannot move the cursor"},
      {"no-such-terminal-type", "TERM=no-such-terminal-type is not in terminfo"},
      {"", "TERM is not set"},
      {nullptr, "TERM is not set"},
  };
  const char* old = ::getenv("TERM");
  // Copied, since the pointer from getenv may not survive the setenv calls below.
  const std::string saved = old ? old : "";
  for (const auto& row : rows) {
    if (row.term) {
      ::setenv("TERM", row.term, 1);
    } else {
      ::unsetenv("TERM");
    }
    const std::string problem = terminal_type_problem();
    if (*row.problem == '\0') {
      EXPECT_EQ(problem, "") << row.term;
    } else {
      // Finding the text at position 0 makes this a prefix check: the message may go on, and must
      // name --keys somewhere.
      EXPECT_EQ(problem.rfind(row.problem, 0), 0u) << problem;
      EXPECT_NE(problem.find("--keys"), std::string::npos) << problem;
    }
  }
  if (old) {
    ::setenv("TERM", saved.c_str(), 1);
  } else {
    ::unsetenv("TERM");
  }
}

}  // namespace
}  // namespace terminal
