// machine.h on a real PC under DOS, for a .COM program built with g++ -m16: CS = DS = ES = SS
// is the program's segment, and a data pointer's value is its offset in that segment.
#include <stddef.h>

#include "machine/machine.h"

namespace machine {
namespace {

static_assert(offsetof(Registers, ax) == 0 && offsetof(Registers, bx) == 2 &&
                  offsetof(Registers, cx) == 4 && offsetof(Registers, dx) == 6 &&
                  offsetof(Registers, si) == 8 && offsetof(Registers, di) == 10 &&
                  offsetof(Registers, ds) == 12 && offsetof(Registers, es) == 14,
              "interrupt_entry.S relies on this layout");
static_assert(sizeof(Registers) == 32, "interrupt_entry.S relies on this size");

uint16_t offset_of(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

uint16_t program_segment() {
  uint16_t segment;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// The segment registers of one call, in and out. They live in static storage because the call
// changes DS: while it is switched, only absolute addresses and the stack may be used, and gcc
// could address locals relative to an ESP that the pushes below move. Interrupt handlers never
// issue interrupts, so the one set is enough.
uint16_t call_ds;
uint16_t call_es;
uint16_t returned_ds;
uint16_t returned_es;
uint16_t returned_flags;

constexpr uint16_t carry_flag = 0x0001;
constexpr uint16_t zero_flag = 0x0040;

// `int` takes its number as an immediate, so each interrupt the program uses gets its own copy.
// EBP, DS and ES are kept: some services return pointers in ES:BP (video AX=1130h) or ES:BX (DOS
// 35h), and DOS 25h takes its vector in DS:DX.
template <uint8_t number>
void issue(Registers& r, uint16_t dx, uint16_t si, uint16_t di) {
  uint32_t ax = r.ax, bx = r.bx, cx = r.cx, edx = dx, esi = si, edi = di;
  call_ds = r.ds;
  call_es = r.es;
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %[in_es], %%es\n\t"
      "pushw %[in_ds]\n\t"
      "popw %%ds\n\t"
      "int %[n]\n\t"
      "pushfw\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      // Back to the program's DS (pushed above) before touching its data.
      "movw 8(%%esp), %%ds\n\t"
      "popw %[out_es]\n\t"
      "popw %[out_ds]\n\t"
      "popw %[out_flags]\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popl %%ebp"
      : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(edx), "+S"(esi), "+D"(edi), [out_es] "=m"(returned_es),
        [out_ds] "=m"(returned_ds), [out_flags] "=m"(returned_flags)
      : [n] "i"(number), [in_ds] "m"(call_ds), [in_es] "m"(call_es)
      : "cc", "memory");
  r.ax = static_cast<uint16_t>(ax);
  r.bx = static_cast<uint16_t>(bx);
  r.cx = static_cast<uint16_t>(cx);
  r.dx = static_cast<uint16_t>(edx);
  r.si = static_cast<uint16_t>(esi);
  r.di = static_cast<uint16_t>(edi);
  r.ds = returned_ds;
  r.es = returned_es;
  r.carry = (returned_flags & carry_flag) != 0;
  r.zero = (returned_flags & zero_flag) != 0;
}

}  // namespace

void call_interrupt(uint8_t number, Registers& r) {
  // Pointer arguments lie in the program's own segment, and so do DS and ES unless the caller
  // gives another segment (a vector for DOS 25h).
  uint16_t dx = r.dx_pointer != nullptr ? offset_of(r.dx_pointer) : r.dx;
  uint16_t si = r.si_pointer != nullptr ? offset_of(r.si_pointer) : r.si;
  uint16_t di = r.di_pointer != nullptr ? offset_of(r.di_pointer) : r.di;
  if (r.dx_pointer != nullptr || r.si_pointer != nullptr || !r.ds_given) r.ds = program_segment();
  if (r.di_pointer != nullptr || !r.es_given) r.es = program_segment();
  switch (number) {
    case 0x10:
      issue<0x10>(r, dx, si, di);
      break;
    case 0x16:
      issue<0x16>(r, dx, si, di);
      break;
    case 0x21:
      issue<0x21>(r, dx, si, di);
      break;
    case 0x28:
      issue<0x28>(r, dx, si, di);
      break;
    case 0x2F:
      issue<0x2F>(r, dx, si, di);
      break;
    default:
      r.carry = true;
      break;  // an interrupt the program never issues
  }
}

uint8_t read_byte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

uint16_t read_word(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

void write_byte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value)
               : "memory");
}

void write_word(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "r"(value)
               : "memory");
}

void write_cells(uint16_t segment, uint16_t offset, const uint8_t* chars, uint16_t count,
                 uint8_t attribute) {
  const uint16_t high = static_cast<uint16_t>(attribute << 8);
  for (uint16_t i = 0; i < count; ++i, offset = static_cast<uint16_t>(offset + 2))
    write_word(segment, offset, static_cast<uint16_t>(high | chars[i]));
}

uint8_t port_in(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void port_out(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

void disable_interrupts() {
  asm volatile("cli" ::: "memory");
}
void enable_interrupts() {
  asm volatile("sti" ::: "memory");
}
void wait_for_interrupt() {
  // STI takes effect after the instruction that follows it, so an interrupt pending since a CLI
  // ends the HLT instead of being taken before it.
  asm volatile("sti\n\thlt" ::: "memory");
}

uint16_t program_prefix_segment() {
  return program_segment();
}

[[noreturn]] void end_program(uint8_t exit_code) {
  Registers r{};
  r.ax = static_cast<uint16_t>(0x4C00 | exit_code);
  call_interrupt(0x21, r);
  for (;;) {
  }
}

}  // namespace machine

// The program's interrupt handlers, reached through the trampolines of interrupt_entry.S: one slot
// each, with the handler, the register record handed to it, the interrupted SS:ESP and a private
// stack.
extern "C" {
machine::InterruptHandler quorvel_isr_handlers[machine::max_interrupt_handlers];
machine::Registers quorvel_isr_registers[machine::max_interrupt_handlers];
uint32_t quorvel_isr_saved_esp[machine::max_interrupt_handlers];
uint16_t quorvel_isr_saved_ss[machine::max_interrupt_handlers];
alignas(4) uint8_t quorvel_isr_stacks[machine::max_interrupt_handlers][512];
void quorvel_isr0();
void quorvel_isr1();
void quorvel_isr2();
void quorvel_isr3();
}

static_assert(machine::max_interrupt_handlers == 4, "interrupt_entry.S has one trampoline a slot");
static_assert(sizeof(quorvel_isr_stacks[0]) == 512, "interrupt_entry.S relies on this stack size");

namespace machine {

FarPointer handler_vector(InterruptHandler handler) {
  static void (*const trampolines[max_interrupt_handlers])() = {quorvel_isr0, quorvel_isr1,
                                                                quorvel_isr2, quorvel_isr3};
  int slot = 0;
  while (slot < max_interrupt_handlers && quorvel_isr_handlers[slot] != nullptr &&
         quorvel_isr_handlers[slot] != handler) {
    ++slot;
  }
  if (slot == max_interrupt_handlers) return FarPointer{0, 0};
  quorvel_isr_handlers[slot] = handler;
  return FarPointer{offset_of(reinterpret_cast<const void*>(trampolines[slot])), program_segment()};
}

}  // namespace machine
