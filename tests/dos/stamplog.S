// RUNEXIT's INT 21h handler while the program runs: it notes each call that
// stamps a file, AX=5701h (the date and time of a handle: CX the time, DX
// the date) and AX=4301h (a name's attributes: CX), in StampLog, six bytes
// each (AX, CX, DX), and hands every call on to DOS unchanged. RUNEXIT is
// in the tiny model, so its data is reached through CS whatever DS holds.
	.code16
	.text
	.globl	StampLogger, OldInt21, StampLog, StampLogBytes
	.set	StampLogMax, 6 * 16
StampLogger:
	cmpw	$0x5701, %ax
	je	1f
	cmpw	$0x4301, %ax
	je	1f
	ljmpw	*%cs:OldInt21
1:	pushw	%bx
	movw	%cs:StampLogBytes, %bx
	cmpw	$StampLogMax, %bx
	jae	2f
	movw	%ax, %cs:StampLog(%bx)
	movw	%cx, %cs:StampLog+2(%bx)
	movw	%dx, %cs:StampLog+4(%bx)
	addw	$6, %cs:StampLogBytes
2:	popw	%bx
	ljmpw	*%cs:OldInt21

	.bss
	.balign	4
OldInt21:	.long	0
StampLogBytes:	.word	0
StampLog:	.space	StampLogMax

	.section .note.GNU-stack, "", @progbits
