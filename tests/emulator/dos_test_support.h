// What the DOS tests share: a fresh emulated PC whose drive C: is a new temporary host
// directory, and the requests as small calls.
#ifndef QUORVEL_EMULATOR_DOS_TEST_SUPPORT_H
#define QUORVEL_EMULATOR_DOS_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "emulator/core/emulator.h"
#include "machine/machine.h"

namespace emulator::dos::testing {

namespace fs = std::filesystem;

// Turns DOS requests into plain function calls and gives each test its own machine setup. A
// request helper fills a register set, call() raises interrupt 0x21 with it, and the registers
// that matter come back as an Answer. The fixture builds a host directory, enters it in config as
// a drive and resets the PC before the test body runs; a test that changes config needs reset()
// again for it to reach the PC.
struct Answer {
  bool carry = false;
  std::uint16_t ax = 0;
  std::uint16_t cx = 0;
};

// r is this function's own copy: it carries the request in and is read back for the result, so the
// caller's registers stay unchanged.
inline Answer call(machine::Registers r) {
  machine::call_interrupt(0x21, r);
  return {r.carry, r.ax, r.cx};
}

// Only the pointer is stored, so name must outlive the call; the cast is needed because the
// register field is not const.
inline machine::Registers with_name(std::uint8_t ah, std::uint8_t al, const char* name) {
  machine::Registers r{};
  r.ah = ah;
  r.al = al;
  r.dx_pointer = const_cast<char*>(name);
  return r;
}

inline Answer create(const char* name, std::uint16_t attributes = 0) {
  machine::Registers r = with_name(0x3C, 0, name);
  r.cx = attributes;
  return call(r);
}
inline Answer open(const char* name, std::uint8_t access) {
  return call(with_name(0x3D, access, name));
}
inline Answer close(std::uint16_t handle) {
  machine::Registers r{};
  r.ah = 0x3E;
  r.bx = handle;
  return call(r);
}
inline Answer commit(std::uint16_t handle) {
  machine::Registers r{};
  r.ah = 0x68;
  r.bx = handle;
  return call(r);
}
inline Answer read(std::uint16_t handle, void* buffer, std::uint16_t count) {
  machine::Registers r{};
  r.ah = 0x3F;
  r.bx = handle;
  r.cx = count;
  r.dx_pointer = buffer;
  return call(r);
}
// The count register has 16 bits, so bytes may hold at most 65535 characters; 65537 would ask for
// 1.
inline Answer write(std::uint16_t handle, const std::string& bytes) {
  machine::Registers r{};
  r.ah = 0x40;
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(bytes.size());
  r.dx_pointer = const_cast<char*>(bytes.data());
  return call(r);
}
inline Answer erase(const char* name) {
  return call(with_name(0x41, 0, name));
}
// On success the attributes are in cx, which operator== ignores, so tests compare that field
// separately.
inline Answer get_attributes(const char* name) {
  return call(with_name(0x43, 0, name));
}
inline Answer set_attributes(const char* name, std::uint16_t attributes) {
  machine::Registers r = with_name(0x43, 1, name);
  r.cx = attributes;
  return call(r);
}
inline Answer rename(const char* from, const char* to) {
  machine::Registers r = with_name(0x56, 0, from);
  r.di_pointer = const_cast<char*>(to);
  return call(r);
}
inline Answer current_directory(std::uint8_t drive, char* buffer) {
  machine::Registers r{};
  r.ah = 0x47;
  r.dl = drive;
  r.si_pointer = buffer;
  return call(r);
}

inline Answer failed(std::uint16_t code) {
  return {true, code, 0};
}

// AX counts only when both calls failed: an open that returned handle 5 equals Answer{}, but
// failed(5) and failed(2) differ.
inline bool operator==(const Answer& a, const Answer& b) {
  return a.carry == b.carry && (!a.carry || a.ax == b.ax);
}
inline std::ostream& operator<<(std::ostream& out, const Answer& a) {
  return out << (a.carry ? "carry, AX=" : "no carry, AX=") << a.ax;
}

// A PC whose drive C: (the current drive) is a fresh host directory; A: and B: are floppy drives
// without a medium, as at power-on.
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorvel-dos-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real path only after this
    // call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base = pattern;
    // The drive lies one level below base, so tests can put files outside it that TearDown still
    // removes.
    drive = base / "c";
    fs::create_directory(drive);
    config.drives[2] = {DriveKind::directory, drive.string(), false, {}};
    config.current_drive = 2;
    reset();
  }
  void TearDown() override {
    // Taking an error code keeps remove_all from throwing when the cleanup fails.
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  void reset() { pc().reset(config); }

  // A host file below the drive (or anywhere under base) with `content`.
  static void put(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  // A file that can't be opened also gives an empty string, so check existence separately where
  // that matters.
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void make_read_only(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }

  Config config;
  fs::path base;   // the test's own directory
  fs::path drive;  // drive C:
};

}  // namespace emulator::dos::testing

#endif
