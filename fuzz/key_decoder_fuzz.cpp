// Fuzz target: the terminal's key decoder on arbitrary input bytes, delivered in pieces that the
// input chooses. The keys do not depend on where the pieces end; nothing is held after a flush;
// no input byte yields more than one key; and every key is one that the emulated keyboard stores.
//
// Input: a byte of piece lengths (two 4-bit lengths used in turn, 0 meaning 16), then the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "emulator/emulator.h"
#include "fuzz_check.h"
#include "machine/machine.h"
#include "terminal/terminal_keys.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t lengths[2] = {static_cast<std::size_t>(data[0] & 15 ? data[0] & 15 : 16),
                                  static_cast<std::size_t>(data[0] >> 4 ? data[0] >> 4 : 16)};

  std::vector<emulator::KeyEvent> whole;
  terminal::KeyTranslator at_once;
  at_once.feed(bytes, whole);
  at_once.flush(whole);
  FUZZ_REQUIRE(!at_once.holding());

  std::vector<emulator::KeyEvent> pieces;
  terminal::KeyTranslator in_pieces;
  std::size_t at = 0;
  for (int turn = 0; at < bytes.size(); turn ^= 1) {
    const std::size_t length = std::min(lengths[turn], bytes.size() - at);
    in_pieces.feed(bytes.substr(at, length), pieces);
    at += length;
  }
  in_pieces.flush(pieces);
  FUZZ_REQUIRE(!in_pieces.holding());

  FUZZ_REQUIRE(whole.size() == pieces.size());
  FUZZ_REQUIRE(whole.size() <= bytes.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    FUZZ_REQUIRE(whole[i].kind == pieces[i].kind && whole[i].bios_word == pieces[i].bios_word);
    switch (whole[i].kind) {
      case emulator::KeyEvent::Kind::key:
        // 0000h is the BIOS's word for Ctrl-Break, never an ordinary key.
        FUZZ_REQUIRE(whole[i].bios_word != 0);
        break;
      case emulator::KeyEvent::Kind::insert:
      case emulator::KeyEvent::Kind::ctrl_break:
        break;
      default:
        FUZZ_REQUIRE(false);
    }
  }

  // What the emulated keyboard makes of them: every key it stores can be read back.
  emulator::Pc& pc = emulator::pc();
  static bool reset = false;
  if (!reset) pc.reset(emulator::Config{}), reset = true;
  pc.set_key_source(nullptr);
  for (const emulator::KeyEvent& key : whole) {
    if (key.kind == emulator::KeyEvent::Kind::ctrl_break) continue;
    const int waiting = pc.keys_waiting();
    pc.type(key);
    FUZZ_REQUIRE(pc.keys_waiting() == waiting + 1);
    machine::Registers r{};
    r.ah = 0x10;
    machine::call_interrupt(0x16, r);
    FUZZ_REQUIRE(r.ax == key.bios_word);
    FUZZ_REQUIRE(pc.keys_waiting() == waiting);
  }
  return 0;
}
