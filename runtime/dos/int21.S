// DosInt21, the one place that calls DOS for doscalls.cc: the registers
// are loaded from a record of six 16-bit words (AX, BX, CX, DX, SI, DI),
// INT 21h is called, and what DOS left in them is stored back. In C++ the
// six registers and the record's address do not fit the registers the
// compiler has, and the spills cost more than this whole routine.
//
// In (-mregparm=3): %eax, the record's address. Out: %eax 1 when DOS set
// the carry (a failure, its code in AX), else 0. The record is reached
// through BP, whose segment SS is the program's in the tiny model.
	.code16
	.text
	.globl	DosInt21
DosInt21:
	pushl	%ebx
	pushl	%esi
	pushl	%edi
	pushl	%ebp
	movw	%ax, %bp
	movw	0(%bp), %ax
	movw	2(%bp), %bx
	movw	4(%bp), %cx
	movw	6(%bp), %dx
	movw	8(%bp), %si
	movw	10(%bp), %di
	int	$0x21
	movw	%ax, 0(%bp)
	movw	%bx, 2(%bp)
	movw	%cx, 4(%bp)
	movw	%dx, 6(%bp)
	movw	%si, 8(%bp)
	movw	%di, 10(%bp)
	sbbl	%eax, %eax
	negl	%eax
	popl	%ebp
	popl	%edi
	popl	%esi
	popl	%ebx
	retl

	.section .note.GNU-stack, "", @progbits
