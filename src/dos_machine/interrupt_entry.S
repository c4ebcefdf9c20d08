# Interrupt entry of the program's handlers: one trampoline per slot of machine_dos.cpp's tables.
#
# The interrupt may arrive in any context (inside DOS, inside the BIOS, or in the middle of the
# program's own 32-bit code), so every 32-bit register and segment register is kept, DS and ES are
# loaded with the program's segment, and the handler runs on a stack of its own whose ESP has a
# zero upper half. The handler gets a register record (a machine::Registers, 32 bytes: AX 0, BX 2,
# CX 4, DX 6, SI 8, DI 10, DS 12, ES 14; machine_dos.cpp asserts that layout) and may change it:
# AX, BX, CX, DX, SI and DI are what the interrupt returns with.
        .code16gcc
        .text

        .set record_size, 32
        .set stack_size, 512

# Frame on the interrupted stack after PUSHAL and four PUSHW, from SS:SP upwards:
# GS 0, FS 2, ES 4, DS 6, EDI 8, ESI 12, EBP 16, ESP 20, EBX 24, EDX 28, ECX 32, EAX 36.
        .macro trampoline slot
        .globl quorvel_isr\slot
quorvel_isr\slot:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movw    %ax, %cs:quorvel_isr_registers+record_size*\slot+0
        movw    %bx, %cs:quorvel_isr_registers+record_size*\slot+2
        movw    %cx, %cs:quorvel_isr_registers+record_size*\slot+4
        movw    %dx, %cs:quorvel_isr_registers+record_size*\slot+6
        movw    %si, %cs:quorvel_isr_registers+record_size*\slot+8
        movw    %di, %cs:quorvel_isr_registers+record_size*\slot+10
        movw    %ds, %cs:quorvel_isr_registers+record_size*\slot+12
        movw    %es, %cs:quorvel_isr_registers+record_size*\slot+14
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ss, quorvel_isr_saved_ss+2*\slot
        movl    %esp, quorvel_isr_saved_esp+4*\slot
        movw    %ax, %ss
        movl    $quorvel_isr_stacks+stack_size*\slot+stack_size, %esp
        cld
        pushl   $quorvel_isr_registers+record_size*\slot
        calll   *quorvel_isr_handlers+4*\slot
        movw    quorvel_isr_saved_ss+2*\slot, %ss
        movl    quorvel_isr_saved_esp+4*\slot, %esp
        # The handler's answer goes into the frame that POPAL restores.
        movzwl  %sp, %ebx
        movw    quorvel_isr_registers+record_size*\slot+0, %ax
        movw    %ax, %ss:36(%ebx)
        movw    quorvel_isr_registers+record_size*\slot+2, %ax
        movw    %ax, %ss:24(%ebx)
        movw    quorvel_isr_registers+record_size*\slot+4, %ax
        movw    %ax, %ss:32(%ebx)
        movw    quorvel_isr_registers+record_size*\slot+6, %ax
        movw    %ax, %ss:28(%ebx)
        movw    quorvel_isr_registers+record_size*\slot+8, %ax
        movw    %ax, %ss:12(%ebx)
        movw    quorvel_isr_registers+record_size*\slot+10, %ax
        movw    %ax, %ss:8(%ebx)
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        iretw
        .endm

        trampoline 0
        trampoline 1
        trampoline 2
        trampoline 3
