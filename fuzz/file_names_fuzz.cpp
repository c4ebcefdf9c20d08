// What must hold for every input of full-path expansion, the existence tests and zero strings.
#include "file_names_fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator/core/emulator.h"
#include "emulator/testing/testing.h"
#include "files/files.h"
#include "files/zero_string.h"
#include "runtime/dos.h"

namespace fuzz {

namespace {

// Checks file-name and zero-string operations against properties that must hold for whatever bytes
// arrive. start_emulated_pc builds a temporary folder tree, mounts it as drives A and C and must
// run before run_one_input, whose first byte picks one check and whose remaining bytes become its
// arguments. Each check works out the expected result with plain std::string code and compares. A
// mismatch goes through FUZZ_CHECK to broken, which prints the input and aborts. The tree's path
// is kept here so that both a normal exit and a failure can delete it.
std::filesystem::path drives_root;

void remove_drives() {
  std::filesystem::remove_all(drives_root);
}

[[noreturn]] void broken(const char* property, const std::string& input) {
  std::fprintf(stderr, "property broken: %s\ninput (%zu bytes):", property, input.size());
  for (unsigned char c : input)
    std::fprintf(stderr, " %02X", c);
  std::fprintf(stderr, "\n");
  // abort() does not run atexit handlers, so the folder has to be removed here.
  remove_drives();
  std::abort();
}

#define FUZZ_CHECK(condition, input)             \
  do {                                           \
    if (!(condition)) broken(#condition, input); \
  } while (false)

runtime::BoundedString bounded(const std::string& bytes) {
  runtime::BoundedString s{};
  // The length is a single byte, so longer input is cut: 300 bytes become the first 255.
  s.length = static_cast<std::uint8_t>(bytes.size() < 255 ? bytes.size() : 255);
  for (std::size_t i = 0; i < s.length; ++i)
    s.chars[i] = static_cast<std::uint8_t>(bytes[i]);
  return s;
}

std::string text(const runtime::BoundedString& s) {
  return std::string(reinterpret_cast<const char*>(s.chars), s.length);
}

bool is_small_letter(char c) {
  return c >= 'a' && c <= 'z';
}

void check_full_path(const std::string& name) {
  // A marker that no call may change: line for line below, both expansions must leave the error
  // variable holding it.
  files::last_dos_error = 4711;
  std::string path = text(files::full_path(bounded(name)));

  FUZZ_CHECK(path.size() >= 3, name);
  FUZZ_CHECK(path[1] == ':' && path[2] == '\\', name);
  // Without a drive prefix the current drive, C, is expected. Only a to z are raised: "a:x" must
  // give A, while "@:x" keeps @.
  bool names_drive = name.size() >= 2 && name[1] == ':';
  char drive = names_drive ? name[0] : 'C';
  if (is_small_letter(drive)) drive = static_cast<char>(drive - 'a' + 'A');
  FUZZ_CHECK(path[0] == drive, name);
  for (char c : path)
    FUZZ_CHECK(!is_small_letter(c), name);
  FUZZ_CHECK(path.find("\\.\\") == std::string::npos, name);
  FUZZ_CHECK(path.find("\\..\\") == std::string::npos, name);
  FUZZ_CHECK(!path.ends_with("\\.") && !path.ends_with("\\.."), name);
  // A trailing colon is accepted only in a result that fills all 255 characters.
  FUZZ_CHECK(!path.ends_with(":") || path.size() == 255, name);
  // A full path is its own full path.
  FUZZ_CHECK(text(files::full_path(bounded(path))) == path, name);
  FUZZ_CHECK(files::last_dos_error == 4711, name);
}

void check_existence(const std::string& name) {
  bool directory = files::directory_exists(bounded(name));
  // The error variable must be zero exactly when the answer is true, so every call has to set it,
  // on success too.
  FUZZ_CHECK(directory == (files::last_dos_error == 0), name);
  FUZZ_CHECK(emulator::testing::open_handles() == 0, name);
  bool file = files::file_exists(bounded(name));
  FUZZ_CHECK(file == (files::last_dos_error == 0), name);
}

// A zero-terminated copy of `bytes` in a buffer of exactly its size, up to the first NUL.
std::vector<char> zero_terminated(const std::string& bytes) {
  std::vector<char> s(bytes.begin(), bytes.end());
  s.push_back(0);
  return s;
}

std::string up_to_nul(const std::string& bytes) {
  // With no NUL, find gives npos and substr returns the whole string.
  return bytes.substr(0, bytes.find('\0'));
}

// Nonzero filler, so that a terminator that was never written, or a write that should not have
// happened, shows up.
constexpr char untouched = '\x7F';

void check_copy(const std::string& input, std::uint16_t max, const std::string& src_bytes) {
  std::vector<char> src = zero_terminated(src_bytes);
  // Room for max characters and the terminator, no more, so a sanitiser sees a write one byte too
  // far.
  std::vector<char> dest(max + 1u, untouched);
  FUZZ_CHECK(files::zero_string_copy(dest.data(), src.data(), max) == dest.data(), input);
  // With a maximum of 0 not even a terminator may be written.
  if (max == 0) {
    FUZZ_CHECK(dest[0] == untouched, input);
    return;
  }
  std::string expected = up_to_nul(src_bytes).substr(0, max);
  FUZZ_CHECK(std::string(dest.data()) == expected, input);
  // A null source must give an empty string. This overwrites dest, so it comes after the
  // comparison of the copied text.
  FUZZ_CHECK(files::zero_string_copy(dest.data(), nullptr, max) == dest.data() && dest[0] == 0,
             input);
  FUZZ_CHECK(files::zero_string_copy(nullptr, src.data(), max) == nullptr, input);
}

// Here max limits the total length, not the number of characters added: "AB" plus "WXYZ" with max
// 5 gives "ABWXY". A start already at or over max must stay as it is.
void check_append(const std::string& input, std::uint16_t max, const std::string& dest_bytes,
                  const std::string& src_bytes) {
  std::string start = up_to_nul(dest_bytes);
  std::vector<char> src = zero_terminated(src_bytes);
  // The start may be longer than max, so the larger of the two sets the size: 5 characters with
  // max 3 need 6 bytes.
  std::vector<char> dest(std::max<std::size_t>(start.size(), max) + 1, untouched);
  std::copy(start.begin(), start.end(), dest.begin());
  dest[start.size()] = 0;
  FUZZ_CHECK(files::zero_string_append(dest.data(), src.data(), max) == dest.data(), input);
  std::string expected = start;
  if (start.size() < max) expected += up_to_nul(src_bytes).substr(0, max - start.size());
  FUZZ_CHECK(std::string(dest.data()) == expected, input);
  FUZZ_CHECK(files::zero_string_end(dest.data()) == dest.data() + expected.size(), input);
}

void check_from(const std::string& input, const std::string& src_bytes) {
  runtime::BoundedString src = bounded(src_bytes);
  std::vector<char> dest(src.length + 1u, untouched);
  FUZZ_CHECK(files::zero_string_from(dest.data(), src) == dest.data(), input);
  // Compared by length, because the source may contain NUL bytes that must be copied like any
  // other character.
  FUZZ_CHECK(std::string(dest.data(), src.length) == text(src) && dest[src.length] == 0, input);
  FUZZ_CHECK(files::zero_string_from(nullptr, src) == nullptr, input);
}

}  // namespace

void start_emulated_pc() {
  // mkdtemp replaces the X's in place, so the string must be writable and afterwards holds the
  // real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  drives_root = pattern;
  // Registered only once drives_root names the new folder, since the handler deletes whatever it
  // names.
  std::atexit(remove_drives);

  // 63 characters, the most a DOS current directory holds, so that long names pass 255.
  const std::string long_directory =
      "DIRNAME1\\DIRNAME2\\DIRNAME3\\DIRNAME4\\DIRNAME5\\DIRNAME6\\ABCDE.FGH";
  // The same path as long_directory, which is set as drive A's current directory below; change
  // both together.
  std::filesystem::create_directories(drives_root / "A" / "DIRNAME1" / "DIRNAME2" / "DIRNAME3" /
                                      "DIRNAME4" / "DIRNAME5" / "DIRNAME6" / "ABCDE.FGH");
  std::filesystem::create_directories(drives_root / "C" / "TOOLS" / "TARPIN");
  std::FILE* driver = std::fopen((drives_root / "C/TOOLS/TARPIN/TARPIN.SYS").c_str(), "wb");
  if (driver != nullptr) std::fclose(driver);

  emulator::Config config;
  config.drives[0] = {emulator::DriveKind::directory, (drives_root / "A").string(), false,
                      long_directory};
  config.drives[1] = {emulator::DriveKind::no_medium, {}, false, {}};
  config.drives[2] = {emulator::DriveKind::directory, (drives_root / "C").string(), false,
                      "TOOLS\\TARPIN"};
  // Drives count from A as 0, so this is C, the default that check_full_path expects.
  config.current_drive = 2;
  emulator::pc().reset(config);
  runtime::install_dos_handlers();
}

void run_one_input(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string rest = input.substr(1);
  // For the zero-terminated operations: a maximum of up to 300 characters from two bytes, and
  // the remaining bytes split into two strings at a point the next byte chooses.
  auto max_from = [&]() -> std::uint16_t {
    // Low byte first: 2C 01 is 300 and stays 300, while 2D 01 is 301 and wraps to 0. Fewer than
    // two bytes also give 0.
    if (rest.size() < 2) return 0;
    return static_cast<std::uint16_t>((std::uint8_t(rest[0]) | std::uint8_t(rest[1]) << 8) % 301);
  };
  std::string strings = rest.size() > 2 ? rest.substr(2) : std::string();
  // The deciding byte stays part of the text. Four bytes starting with 07 give 7 % 5 = 2, two for
  // each string; the + 1 lets the split fall at the very end, leaving the source empty.
  std::size_t split = strings.empty() ? 0 : std::uint8_t(strings[0]) % (strings.size() + 1);
  // The path and existence checks report only the name on failure, without this selector byte; the
  // other three report the whole input.
  switch (data[0] % 5) {
    case 0:
      check_full_path(rest);
      break;
    case 1:
      check_existence(rest);
      break;
    case 2:
      check_copy(input, max_from(), strings);
      break;
    case 3:
      check_append(input, max_from(), strings.substr(0, split), strings.substr(split));
      break;
    case 4:
      check_from(input, rest);
      break;
  }
}

}  // namespace fuzz
