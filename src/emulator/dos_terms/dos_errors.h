// DOS's error codes, as DOS's requests answer them and the drives report them.
#ifndef QUORVEL_EMULATOR_DOS_TERMS_DOS_ERRORS_H
#define QUORVEL_EMULATOR_DOS_TERMS_DOS_ERRORS_H

#include <cstdint>

namespace emulator::dos_terms {

namespace error {
constexpr std::uint16_t invalid_function = 1;
constexpr std::uint16_t file_not_found = 2;
constexpr std::uint16_t path_not_found = 3;
constexpr std::uint16_t too_many_open_files = 4;
constexpr std::uint16_t access_denied = 5;
constexpr std::uint16_t invalid_handle = 6;
constexpr std::uint16_t invalid_access_code = 12;
constexpr std::uint16_t invalid_drive = 15;
constexpr std::uint16_t not_same_device = 17;
// The host behind a volume refused (volume.h): DOS's side raises these as critical errors.
constexpr std::uint16_t write_protect = 19;
constexpr std::uint16_t write_fault = 29;
constexpr std::uint16_t read_fault = 30;
constexpr std::uint16_t fail_on_int24 = 83;
}  // namespace error

}  // namespace emulator::dos_terms

#endif
