// The interrupt handlers of breaks.cc. They run in whatever state the
// interrupted code or DOS had: they find the program's data segment
// DataShift paragraphs above CS (dos.ld), keep every register they use, and
// change nothing else but AL.
	.code16
	.text
	.globl	KeyBreakHandler, CriticalErrorHandler, BreakRecorded, DeviceError

// INT 1Bh (Ctrl-Break, from the BIOS keyboard interrupt) and INT 23h (Ctrl-C
// found by DOS): record the break; an IRET lets DOS go on with its call.
KeyBreakHandler:
	pushw	%ds
	pushw	%ax
	call	LoadDataSegment
	movb	$1, BreakRecorded
	popw	%ax
	popw	%ds
	iretw

// INT 24h: keep the device error number (DI's low byte) and answer "fail"
// (AL=3), so the DOS call returns error 83 to the program.
CriticalErrorHandler:
	pushw	%ds
	pushw	%ax
	call	LoadDataSegment
	movw	%di, DeviceError
	popw	%ax
	popw	%ds
	movb	$3, %al
	iretw

// DS = the program's data segment; AX is lost.
LoadDataSegment:
	movw	%cs, %ax
	addw	$DataShift, %ax
	movw	%ax, %ds
	retw

	.bss
BreakRecorded:	.byte	0
DeviceError:	.word	0

	.section .note.GNU-stack, "", @progbits
