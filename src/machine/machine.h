// The PC as the program sees it: software interrupts with a register record, real-mode memory
// by segment and offset, I/O ports, the interrupt flag, interrupt handlers and program end.
//
// Two implementations exist and one is chosen at link time: src/dos_machine (the real machine,
// inline assembly) and src/emulator (an emulated PC on the host). Everything above this header is
// the same on both.
#ifndef QUORVEL_MACHINE_MACHINE_H
#define QUORVEL_MACHINE_MACHINE_H

#include <stdint.h>

namespace machine {

// A 16-bit register with its two byte halves, as the BIOS and DOS interrupt lists name them.
#define MACHINE_WORD_REGISTER(x, l, h) \
  union {                              \
    uint16_t x;                        \
    struct {                           \
      uint8_t l;                       \
      uint8_t h;                       \
    };                                 \
  }

struct Registers {
  MACHINE_WORD_REGISTER(ax, al, ah);
  MACHINE_WORD_REGISTER(bx, bl, bh);
  MACHINE_WORD_REGISTER(cx, cl, ch);
  MACHINE_WORD_REGISTER(dx, dl, dh);
  uint16_t si;
  uint16_t di;
  // Segment registers, in and out. On the way in DS and ES are the program's own segment (where
  // every pointer argument lies) unless the caller gives another one and says so with `ds_given`
  // or `es_given` (a vector for DOS 25h, whatever its segment, even 0). On the way out they hold
  // what the service left in them.
  uint16_t ds;
  uint16_t es;
  bool carry;  // carry flag after the call (the DOS error flag)
  bool zero;   // zero flag after the call (the keyboard's "no key waiting")
  bool ds_given;
  bool es_given;

  // Pointer arguments into the program's own data. A request that takes a buffer in DS:DX,
  // DS:SI or ES:DI gets it here; on DOS the pointer becomes the segment:offset pair (the
  // program's segment and the pointer's offset), in the emulator the service reads and writes
  // the program's buffer directly. Null means "not used by this request".
  void* dx_pointer;
  void* si_pointer;
  void* di_pointer;
};

#undef MACHINE_WORD_REGISTER

// A real-mode far pointer as the interrupt vector table holds it.
struct FarPointer {
  uint16_t offset;
  uint16_t segment;
};

// Issues software interrupt `number` with `r`; the registers come back as the service left them.
// `carry` and `zero` are outputs only.
void call_interrupt(uint8_t number, Registers& r);

uint8_t read_byte(uint16_t segment, uint16_t offset);
uint16_t read_word(uint16_t segment, uint16_t offset);
void write_byte(uint16_t segment, uint16_t offset, uint8_t value);
void write_word(uint16_t segment, uint16_t offset, uint16_t value);
// Stores `count` text cells from segment:offset on, as video memory holds them: each character of
// `chars` in a word's low byte, `attribute` in its high byte. The same as a write_word for each.
void write_cells(uint16_t segment, uint16_t offset, const uint8_t* chars, uint16_t count,
                 uint8_t attribute);

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

void disable_interrupts();
void enable_interrupts();
// Enables interrupts and stops the processor until the next one arrives (STI; HLT): the
// keyboard's, or the timer's within 55 ms. An interrupt already pending ends it at once.
void wait_for_interrupt();

// An interrupt handler of the program. It receives the interrupted registers (on DOS those the
// trampoline saved) and may change them: the changed values are what the interrupt returns with
// (the critical-error handler answers in AL this way).
using InterruptHandler = void (*)(Registers& r);

// The vector value that makes interrupt dispatch reach `handler`: on DOS an assembly trampoline
// that saves the registers, loads the program's data segment and a private stack, calls the
// handler and returns with IRET; in the emulator a registered callback. At most
// `max_interrupt_handlers` different handlers exist in one program.
constexpr int max_interrupt_handlers = 4;
FarPointer handler_vector(InterruptHandler handler);

// Segment of the program's DOS prefix (the PSP); its command tail stands at offset 80h.
uint16_t program_prefix_segment();

// Ends the program with DOS function 4Ch and the exit code. Does not return.
[[noreturn]] void end_program(uint8_t exit_code);

}  // namespace machine

#endif
