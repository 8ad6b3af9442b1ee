/* The layout of the stored programs on Linux: two loadable segments, code
   and constants read-execute, data read-write, and nothing between them in
   the file. The data's first page is placed at the same offset within a
   page as it has in the file, so the kernel can map both from one file
   with no padding; a writable and executable segment never exists. */
ENTRY(_start)
PHDRS {
  text PT_LOAD FILEHDR PHDRS FLAGS(5);   /* read, execute */
  data PT_LOAD FLAGS(6);                 /* read, write */
  stack PT_GNU_STACK FLAGS(6);           /* no executable stack */
}
SECTIONS {
  . = 0x400000 + SIZEOF_HEADERS;
  .text : { *(.text.unlikely .text.unlikely.*) *(.text .text.*) } :text
  .rodata : { *(.rodata .rodata.*) } :text
  . = ALIGN(CONSTANT(MAXPAGESIZE)) + (. & (CONSTANT(MAXPAGESIZE) - 1));
  .data : {
    __init_array_start = .;
    KEEP(*(.init_array .init_array.*))
    __init_array_end = .;
    *(.data .data.*)
    KEEP(*(.kevastamp))
  } :data
  .bss : { *(.bss .bss.*) *(COMMON) } :data
  __executable_start = 0x400000;
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.hash .hash .dynsym .dynstr) *(.riscv.attributes) }
}
