// The unpacker at the head of a packed program for Linux on riscv64: the
// entry that the kernel starts, which runs the stream's decoder (unpack.cc)
// into the program's pages, undoes the call filter (riscv64calls.cc), stamps
// the length, makes the code read-execute
// and jumps to the program's entry; x86-64's stub.S does the same by hand.
// The kernel enters with the stack pointer at the argument count, which the
// program's own start expects: the decoder uses the stack below it and
// leaves it as it was. Position-independent (assembled and linked without
// relaxation): the pack tool copies these bytes behind the packed file's
// headers and fills in the parameters.
	.section .text.kevastub, "ax", %progbits
	.option	norelax
	.set	SysOpenat, 56
	.set	SysClose, 57
	.set	SysLseek, 62
	.set	SysWrite, 64
	.set	SysMprotect, 226
	.set	SysExitGroup, 94
	.set	AtFdCwd, -100
	.set	SeekData, 3
	.set	ErrNoSuchPlace, -6	// ENXIO: no data at or behind that offset
	.set	ProtReadExec, 5
	.set	StatusNoMemory, 8	// the run-time error "not enough memory"
	.set	StatusCutShort, 1
	.set	CutShortLength, 56
	.set	StreamAt, 28 + 36	// behind the parameters and the stamp's copy (stub.h)
	.set	StampValueAt, 28 + 32

	.globl	KevaStubBegin
KevaStubBegin:
	lla	s0, Params
// First the file's length, as stub.S checks it: the own file through
// /proc/self/exe, asked for data at the stored program's last byte (the
// length stamp less one); ENXIO says the file ends before it. Without /proc
// the open fails, the seek with it, and the unpacking goes on.
	li	a0, AtFdCwd
	lla	a1, SelfPath
	li	a2, 0			// reading only
	li	a7, SysOpenat
	ecall
	mv	s1, a0
	lw	a1, StampValueAt(s0)
	addi	a1, a1, -1
	li	a2, SeekData
	li	a7, SysLseek
	ecall
	li	a1, ErrNoSuchPlace
	beq	a0, a1, CutShort
	mv	a0, s1
	li	a7, SysClose
	ecall
	lwu	a0, 0(s0)		// ImageAt
	addi	a1, s0, StreamAt
	lwu	a2, 4(s0)		// ImageSize
	lwu	a3, 8(s0)		// ProbsAt
	call	KevaDecodeStream
	lwu	a0, 0(s0)		// the image
	lwu	a1, 4(s0)		// and its size
	li	a2, 1
	call	KevaRiscv64Calls	// the calls' targets as distances again
	lwu	a0, 12(s0)		// CellAt
	lw	a1, StampValueAt(s0)
	sw	a1, 0(a0)		// the program's stamp value
	lwu	s1, 16(s0)		// EntryAt
	lwu	a0, 20(s0)		// CodeAt
	lwu	a1, 24(s0)		// CodeSize
	li	a2, ProtReadExec
	li	a7, SysMprotect
	ecall
	bnez	a0, 1f
	jr	s1			// a0 is 0: no exit routine for the program to register
1:	li	a0, StatusNoMemory
Exit:	li	a7, SysExitGroup
	ecall
CutShort:
	li	a0, 2			// standard error
	lla	a1, CutShortText
	li	a2, CutShortLength
	li	a7, SysWrite
	ecall
	li	a0, StatusCutShort
	j	Exit
SelfPath:
	.asciz	"/proc/self/exe"
CutShortText:
	.ascii	"This file is incomplete (cut short); nothing extracted\r\n"
CutShortEnd:
	.if	CutShortEnd - CutShortText != CutShortLength
	.error	"CutShortLength is not the text's"
	.endif

// The parameters (stub.h, StubParams), the copy of the length stamp, then
// the stream; last in the unpacker's bytes (unpacker.ld).
	.section .kevaparams, "ax", %progbits
	.balign	4
Params:	.space	28
Cell:	.space	36
Stream:
	.if	Stream - Params != StreamAt
	.error	"StreamAt is not where the stream starts"
	.endif
	.globl	KevaStubEnd
KevaStubEnd:
	.section .note.GNU-stack, "", %progbits
