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
              "the interrupt trampolines below rely on this layout");
static_assert(sizeof(Registers) == 32, "the interrupt trampolines below rely on this size");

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

// Interrupt entry. Each slot has a trampoline, a handler pointer, a register record handed to the
// handler and a private stack: the interrupt may arrive in any context (inside DOS, inside the
// BIOS, or in the middle of the program's own 32-bit code), so every 32-bit register and segment
// register is kept, DS and ES are loaded with the program's segment and the handler runs on a
// stack of its own whose ESP has a zero upper half.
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

// Frame on the interrupted stack after PUSHAL and four PUSHW, from SS:SP upwards:
// GS 0, FS 2, ES 4, DS 6, EDI 8, ESI 12, EBP 16, ESP 20, EBX 24, EDX 28, ECX 32, EAX 36.
#define QUORVEL_ISR(n)                                 \
  "        .globl quorvel_isr" #n                      \
  "\n"                                                 \
  "quorvel_isr" #n                                     \
  ":\n"                                                \
  "        pushal\n"                                   \
  "        pushw %ds\n"                                \
  "        pushw %es\n"                                \
  "        pushw %fs\n"                                \
  "        pushw %gs\n"                                \
  "        movw %ax, %cs:quorvel_isr_registers+32*" #n \
  "+0\n"                                               \
  "        movw %bx, %cs:quorvel_isr_registers+32*" #n \
  "+2\n"                                               \
  "        movw %cx, %cs:quorvel_isr_registers+32*" #n \
  "+4\n"                                               \
  "        movw %dx, %cs:quorvel_isr_registers+32*" #n \
  "+6\n"                                               \
  "        movw %si, %cs:quorvel_isr_registers+32*" #n \
  "+8\n"                                               \
  "        movw %di, %cs:quorvel_isr_registers+32*" #n \
  "+10\n"                                              \
  "        movw %ds, %cs:quorvel_isr_registers+32*" #n \
  "+12\n"                                              \
  "        movw %es, %cs:quorvel_isr_registers+32*" #n \
  "+14\n"                                              \
  "        movw %cs, %ax\n"                            \
  "        movw %ax, %ds\n"                            \
  "        movw %ax, %es\n"                            \
  "        movw %ss, quorvel_isr_saved_ss+2*" #n       \
  "\n"                                                 \
  "        movl %esp, quorvel_isr_saved_esp+4*" #n     \
  "\n"                                                 \
  "        movw %ax, %ss\n"                            \
  "        movl $quorvel_isr_stacks+512*" #n           \
  "+512, %esp\n"                                       \
  "        cld\n"                                      \
  "        pushl $quorvel_isr_registers+32*" #n        \
  "\n"                                                 \
  "        calll *quorvel_isr_handlers+4*" #n          \
  "\n"                                                 \
  "        movw quorvel_isr_saved_ss+2*" #n            \
  ", %ss\n"                                            \
  "        movl quorvel_isr_saved_esp+4*" #n           \
  ", %esp\n"                                           \
  "        movzwl %sp, %ebx\n"                         \
  "        movw quorvel_isr_registers+32*" #n          \
  "+0, %ax\n"                                          \
  "        movw %ax, %ss:36(%ebx)\n"                   \
  "        movw quorvel_isr_registers+32*" #n          \
  "+2, %ax\n"                                          \
  "        movw %ax, %ss:24(%ebx)\n"                   \
  "        movw quorvel_isr_registers+32*" #n          \
  "+4, %ax\n"                                          \
  "        movw %ax, %ss:32(%ebx)\n"                   \
  "        movw quorvel_isr_registers+32*" #n          \
  "+6, %ax\n"                                          \
  "        movw %ax, %ss:28(%ebx)\n"                   \
  "        movw quorvel_isr_registers+32*" #n          \
  "+8, %ax\n"                                          \
  "        movw %ax, %ss:12(%ebx)\n"                   \
  "        movw quorvel_isr_registers+32*" #n          \
  "+10, %ax\n"                                         \
  "        movw %ax, %ss:8(%ebx)\n"                    \
  "        popw %gs\n"                                 \
  "        popw %fs\n"                                 \
  "        popw %es\n"                                 \
  "        popw %ds\n"                                 \
  "        popal\n"                                    \
  "        iretw\n"

asm(".text\n" QUORVEL_ISR(0) QUORVEL_ISR(1) QUORVEL_ISR(2) QUORVEL_ISR(3));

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
