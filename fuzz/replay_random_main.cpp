// Runs a fuzz target's libFuzzer entry points without libFuzzer: over every file of a seed
// folder, then over a fixed number of inputs made from the seeds by pseudo-random changes (the
// same ones every time), so that an ordinary test run exercises the target under the sanitisers.
//   <target>_replay COUNT SEED_FOLDER
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// One of a few changes that fuzzers make: a byte changed, put in, taken out, or a piece of the
// input repeated.
void change(std::string& input, std::mt19937& random) {
  auto any = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n)(random);
  };
  const char byte = static_cast<char>(any(255));
  switch (any(3)) {
    case 0:
      if (!input.empty()) input[any(input.size() - 1)] = byte;
      break;
    case 1:
      input.insert(input.begin() + static_cast<std::ptrdiff_t>(any(input.size())), byte);
      break;
    case 2:
      if (!input.empty()) input.erase(any(input.size() - 1), 1 + any(7));
      break;
    case 3: {
      const std::size_t from = any(input.size());
      const std::string piece = input.substr(from, 1 + any(15));
      input.insert(any(input.size()), piece);
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s COUNT SEED_FOLDER\n", argv[0]);
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  LLVMFuzzerInitialize(&argc, &argv);

  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (seeds.empty()) seeds.emplace_back();
  std::sort(seeds.begin(), seeds.end());  // the folder's order is not fixed
  for (const std::string& seed : seeds)
    run(seed);

  std::mt19937 random(20261231);
  for (long i = 0; i < count; ++i) {
    std::string input = seeds[random() % seeds.size()];
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int c = 0; c < changes; ++c)
      change(input, random);
    run(input);
  }
  std::printf("%zu seeds and %ld changed inputs: all properties hold\n", seeds.size(), count);
  return 0;
}
