// What every fuzz target uses to report a broken property: the property's text and the input's
// bytes on standard error, then abort(), which libFuzzer and the replay runs both count as a
// failure (libFuzzer also saves the input).
#ifndef QUORVEL_FUZZ_FUZZ_CHECK_H
#define QUORVEL_FUZZ_FUZZ_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void property_broken(const char* property, const std::uint8_t* data,
                                         std::size_t size) {
  std::fprintf(stderr, "property broken: %s\ninput (%zu bytes):", property, size);
  for (std::size_t i = 0; i < size; ++i)
    std::fprintf(stderr, " %02X", data[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace fuzz

// Needs `data` and `size`, the input, in scope.
#define FUZZ_REQUIRE(condition)                                      \
  do {                                                               \
    if (!(condition)) fuzz::property_broken(#condition, data, size); \
  } while (false)

#endif
