# Program start of the DOS .COM: DOS has set CS = DS = ES = SS to the program's segment (its
# prefix at offset 0) and SP near the segment's top.
        .code16gcc
        .section .text.start, "ax"
        .globl _start
_start:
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
