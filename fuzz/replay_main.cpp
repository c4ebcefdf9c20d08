// Runs the file-name fuzz logic over a fixed set of inputs and a fixed number of pseudo-random
// ones, always the same, so that an ordinary test run exercises it under the sanitisers.
//   file_names_replay [count]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "file_names_fuzz.h"

namespace {

// Names worth a look by themselves, each run through every operation.
const char* const known_names[] = {
    "TARPIN.SYS",
    "a:\\dos\\..\\config.sys",
    "a:x",
    "..\\x",
    ".\\x",
    "C:..",
    "C:\\..",
    "\\",
    "C:",
    "",
    "C:\\DIR\\",
    "Q:X",
    ("c:\\\x84"
     "b"),  // two literals, so that the hex escape ends before the b
    "\\:..",
    "@:x",
    ".:\\..",
    "c:\\k:",
    "..\\..\\..\\..\\..\\..\\..\\..\\..\\..",
    "A:TARPIN.SYS",
    "B:\\",
    "C:\\\\\\",
    "c:.\\.\\.",
};

void run(const std::string& input) {
  fuzz::run_one_input(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// Mostly the characters that mean something in a path, so that random names hit the tidy rules.
char random_char(std::mt19937& random) {
  static const char interesting[] = "\\\\\\...::aAzZcC@[`{\x84\xE1\0";
  std::uniform_int_distribution<int> pick(0, 3);
  if (pick(random) != 0) {
    std::uniform_int_distribution<std::size_t> at(0, sizeof interesting - 1);
    return interesting[at(random)];
  }
  return static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
}

}  // namespace

int main(int argc, char** argv) {
  long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
  fuzz::start_emulated_pc();

  for (const char* name : known_names) {
    for (char operation = 0; operation < 5; ++operation) {
      run(std::string(1, operation) + name);
      run(std::string(1, operation) + name + std::string(300, 'x'));
    }
  }

  std::mt19937 random(20261231);
  std::uniform_int_distribution<int> length_class(0, 3);
  for (long i = 0; i < count; ++i) {
    // Short, middling, and at or beyond the 255-character limit.
    static const int lengths[] = {8, 40, 255, 320};
    int most = lengths[length_class(random)];
    std::size_t length = std::uniform_int_distribution<int>(0, most)(random);
    std::string input(1, static_cast<char>(i % 5));
    for (std::size_t c = 0; c < length; ++c)
      input += random_char(random);
    run(input);
  }
  std::printf("%ld pseudo-random inputs and %zu known names: all properties hold\n", count,
              sizeof known_names / sizeof known_names[0]);
  return 0;
}
