/* The bytes of an unpacker built from its processor's entry and unpack.cc
   (aarch64.S, riscv64.S): the entry first, then the decoder and its
   constants, then the parameters, the stamp's copy and, behind them in the
   packed file, the stream. One block of position-independent code, copied
   as it is: the decoder keeps nothing in data of its own. */
ENTRY(KevaStubBegin)
SECTIONS {
  . = 0;
  .text : {
    KEEP(*(.text.kevastub))
    *(.text .text.*)
    *(.rodata .rodata.* .srodata .srodata.*)
    KEEP(*(.kevaparams))
  }
  .data : { *(.data .data.* .sdata .sdata.* .bss .bss.* .sbss .sbss.* COMMON) }
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
ASSERT(SIZEOF(.data) == 0, "the unpacker's decoder must keep no data of its own");
