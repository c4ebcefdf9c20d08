/* A flat DOS .COM: loaded at offset 100h of one segment that holds code, data, BSS and stack. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  . = 0x100;
  .text : {
    *(.text.start)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* The program has no objects that need run-time construction: nothing may land here. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  ASSERT(SIZEOF(.init_array) == 0, "static objects with run-time construction are not allowed")
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  /* The stack grows down from the segment's top; keep at least 4 KiB for it. */
  ASSERT(__bss_end <= 0xF000, "the program does not fit into one 64 KiB segment with its stack")
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gnu*) }
}
