// The unpacker at the head of a packed program for Linux on aarch64: the
// entry that the kernel starts, which runs the stream's decoder (unpack.cc)
// into the program's pages, undoes the call filter (aarch64calls.cc), stamps
// the length, makes the code read-execute
// and jumps to the program's entry; x86-64's stub.S does the same by hand.
// The kernel enters with the stack pointer at the argument count, which the
// program's own start expects: the decoder uses the stack below it and
// leaves it as it was. Position-independent: the pack tool copies these
// bytes behind the packed file's headers and fills in the parameters.
	.section .text.kevastub, "ax", %progbits
	.set	SysOpenat, 56
	.set	SysClose, 57
	.set	SysLseek, 62
	.set	SysWrite, 64
	.set	SysMprotect, 226
	.set	SysExitGroup, 94
	.set	AtFdCwd, -100
	.set	SeekData, 3
	.set	ErrNoSuchPlace, 6	// ENXIO: no data at or behind that offset
	.set	ProtReadExec, 5
	.set	StatusNoMemory, 8	// the run-time error "not enough memory"
	.set	StatusCutShort, 1

// First the file's length, as stub.S checks it: the own file through
// /proc/self/exe, asked for data at the stored program's last byte (the
// length stamp less one); ENXIO says the file ends before it. Without /proc
// the open fails, the seek with it, and the unpacking goes on. The kernel
// starts a program with the registers 0: x2 is O_RDONLY.
	.globl	KevaStubBegin
KevaStubBegin:
	mov	x0, #AtFdCwd
	adr	x1, SelfPath
	mov	x8, #SysOpenat
	svc	#0
	mov	x20, x0
	ldr	w1, Cell + 32
	sub	w1, w1, #1
	mov	x2, #SeekData
	mov	x8, #SysLseek
	svc	#0
	cmn	x0, #ErrNoSuchPlace
	b.eq	CutShort
	mov	x0, x20
	mov	x8, #SysClose
	svc	#0
	adr	x19, Params
	ldp	w0, w2, [x19]		// ImageAt, ImageSize
	ldr	w3, [x19, #8]		// ProbsAt
	add	x1, x19, #Stream - Params
	bl	KevaDecodeStream
	ldp	w0, w1, [x19]		// the image and its size
	mov	w2, #1
	bl	KevaArm64Calls		// the calls' targets as distances again
	ldp	w0, w20, [x19, #12]	// CellAt, EntryAt
	ldr	w1, [x19, #Cell + 32 - Params]
	str	w1, [x0]		// the program's stamp value
	ldp	w0, w1, [x19, #20]	// CodeAt, CodeSize
	mov	x2, #ProtReadExec
	mov	x8, #SysMprotect
	svc	#0
	cbnz	x0, 1f
	br	x20			// x0 is 0: no exit routine for the program to register
1:	mov	x0, #StatusNoMemory
Exit:	mov	x8, #SysExitGroup
	svc	#0
CutShort:
	mov	x0, #2			// standard error
	adr	x1, CutShortText
	mov	x2, #CutShortEnd - CutShortText
	mov	x8, #SysWrite
	svc	#0
	mov	x0, #StatusCutShort
	b	Exit
SelfPath:
	.asciz	"/proc/self/exe"
CutShortText:
	.ascii	"This file is incomplete (cut short); nothing extracted\r\n"
CutShortEnd:

// The parameters (stub.h, StubParams), the copy of the length stamp, then
// the stream; last in the unpacker's bytes (unpacker.ld).
	.section .kevaparams, "ax", %progbits
	.balign	4
Params:	.space	28
Cell:	.space	36
Stream:
	.globl	KevaStubEnd
KevaStubEnd:
	.section .note.GNU-stack, "", %progbits
