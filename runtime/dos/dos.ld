/* The DOS programs' memory. DOS loads the image behind the program segment
 * prefix (PSP), and the header below makes CS = the PSP's segment, so the
 * code starts at offset 0x100 and every code address is an offset in that
 * segment. Data addresses are offsets in the segment the header gives SS,
 * which the start-up copies to DS and ES:
 *   - the tiny model (the default): SS = CS, code, data, BSS and stack share
 *     one 64 KB segment;
 *   - with --defsym=DataApart=1, the data segment begins one paragraph below
 *     the data, behind the code, and holds read-only data, data, BSS and
 *     stack in 64 KB of their own: room for a program whose code and buffers
 *     together pass 64 KB. Offset 0 of it holds no object, so no object's
 *     address is a null pointer. DataShift, the paragraphs from CS to DS,
 *     lets an interrupt handler find the data from CS.
 *
 * The file is the 32-byte MZ header written here, then the image: code, read
 * only data and data. The header's load size covers exactly that, so bytes
 * appended behind the program (a self-extractor's KEVA data) stay on disk.
 * The BSS and the stack follow the image in memory; the header asks DOS for
 * just enough paragraphs to reach the end of the stack's segment, no more,
 * so a program can still start another one.
 *
 * Linked by ld to an ELF file, then turned into the flat file by objcopy -O
 * binary, which lays the sections out by their load addresses (ld's own
 * binary output resolved a reference into a discarded COMDAT copy to
 * address 0).
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

ImageBase = 0x100;            /* the PSP's 256 bytes come first */
HeaderSize = 32;              /* two paragraphs: the fields below and no relocations */
StackTop = 0xFFFC;            /* the stack grows down from the segment's last dword */
/* The least room below StackTop that the stack must have; a program may set
 * its own with --defsym=StackMin=N. */
StackMin = DEFINED(StackMin) ? StackMin : 2048;
DataBase = 0x10;              /* a separate data segment's first object */

SECTIONS
{
  .mzheader ImageBase - HeaderSize : {
    SHORT(0x5A4D)                         /* "MZ" */
    SHORT(FileSize % 512)                 /* bytes used in the last 512-byte page, 0: all */
    SHORT((FileSize + 511) / 512)         /* pages in the file: the load size */
    SHORT(0)                              /* relocations: none in the tiny model */
    SHORT(HeaderSize / 16)                /* header size in paragraphs */
    SHORT(ExtraParagraphs)                /* memory needed beyond the image */
    SHORT(ExtraParagraphs)                /* and no more than that */
    SHORT((DataShift - 0x10) & 0xFFFF)    /* SS: the load segment less 16, the PSP, plus DataShift */
    SHORT(StackTop)                       /* SP */
    SHORT(0)                              /* checksum, unused */
    SHORT(_start)                         /* IP */
    SHORT(0xFFF0)                         /* CS: the PSP too, so IP is an offset from it */
    SHORT(0x1C)                           /* where a relocation table would start */
    SHORT(0)                              /* overlay number: the main program */
    FILL(0)
    . = HeaderSize;
  }

  .text ImageBase : {
    KEEP(*(.text.start))
    *(.text.unlikely .text.unlikely.*)
    *(.text .text.*)
  }
  TextEnd = .;
  DataAt = DEFINED(DataApart) ? ALIGN(16) : .;  /* where the data lies in the image */
  DataShift = DEFINED(DataApart) ? (DataAt - DataBase) / 16 : 0;
  . = DataAt - DataShift * 16;  /* the data's offsets count from DS */
  .rodata : AT(ADDR(.rodata) + DataShift * 16) {
    *(.rodata .rodata.*)
  }
  .data : AT(ADDR(.data) + DataShift * 16) {
    . = ALIGN(4);
    InitArrayStart = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    InitArrayEnd = .;
    *(.data .data.*)
    KEEP(*(.kevastamp))
    . = ALIGN(2);
  }
  ImageEnd = .;

  .bss (NOLOAD) : {
    BssStart = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(2);
    BssEnd = .;
  }

  LoadEnd = ImageEnd + DataShift * 16;  /* the image's end, from the PSP */
  FileSize = LoadEnd - ImageBase + HeaderSize;
  ExtraParagraphs = DataShift + 0x1000 - 0x10 - (LoadEnd - ImageBase + 15) / 16;

  ASSERT(TextEnd <= 0x10000, "the code does not fit in its 64 KB segment")

  ASSERT(BssEnd + StackMin <= StackTop,
         "code, data, buffers, the window and the stack do not fit in one 64 KB segment")

  /DISCARD/ : {
    *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.interp) *(.dynamic)
    *(.fini_array .fini_array.* .dtors)
  }
}
