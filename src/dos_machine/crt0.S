# Program start of the DOS .COM: DOS has set CS = DS = ES = SS to the program's segment (its
# prefix at offset 0) and SP near the segment's top.
        .section .text.start, "ax"
        .globl _start

# The program is 32-bit code, so the processor is checked first, with 8086 instructions only (the
# assembler refuses anything newer here). FLAGS bits 12-15 tell the processors apart: an 8086, an
# 8088 or an 80186 always reads them set, an 80286 in real mode always clear; a 386 or later keeps
# what POPF wrote into at least one of them.
        .code16
        .arch i8086
_start:
        pushf
        popw    %ax
        movw    %ax, %cx                # the flags as DOS left them
        andw    $0x0fff, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xf000, %ax
        cmpw    $0xf000, %ax
        je      cpu_too_old
        movw    %cx, %ax
        orw     $0xf000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        pushw   %cx
        popf
        testw   $0xf000, %ax
        jnz     start_32_bit

cpu_too_old:
        movw    $cpu_too_old_message, %dx
        movb    $0x09, %ah              # DOS: write the $-terminated string at DS:DX
        int     $0x21
        movw    $0x4c01, %ax            # DOS: end with exit code 1
        int     $0x21
cpu_too_old_message:
        .ascii  "QUORVEL needs an 80386 or later.\r\n$"

# The preprocessor defines i386 as 1; the assembler needs the name.
#undef i386
        .arch i386
        .code16gcc
start_32_bit:
        cli
        # gcc's 32-bit addressing uses ESP: its upper half must be zero.
        movzwl  %sp, %esp
        sti
        cld
        # Every program-wide variable without an initial value starts as zero.
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xorl    %eax, %eax
        rep stosb
        calll   dos_main
        # dos_main does not return; end with exit code 255 should it ever do so.
        movw    $0x4cff, %ax
        int     $0x21
