// Start-up of a DOS program (dos.ld). DOS enters at _start with CS = DS =
// ES = the program segment prefix, SS = the data segment (the same one in
// the tiny model) and SP at its top; the 32-bit registers' upper halves are
// whatever an earlier program left there. DS and ES become SS: the compiled
// code reaches data, stack and string moves through all three alike. The compiled code (gcc -m16) addresses memory with
// 32-bit registers and calls with 32-bit return addresses, so the stack
// pointer is set in full, and main and the constructors are called with
// calll.
//
// The order: data segments, stack, direction flag, BSS cleared (DOS hands over memory as
// it finds it), static constructors in link order, main, and its result as
// the exit status through Terminate, which puts the interrupt vectors back
// and ends through INT 21h AH=4Ch.
	.code16
	.section .text.start, "ax"
	.globl	_start
_start:
	movw	%ss, %ax
	movw	%ax, %ds
	movw	%ax, %es
	movl	$StackTop, %esp
	cld

	movw	$BssStart, %di
	movw	$BssEnd, %cx
	subw	%di, %cx
	xorb	%al, %al
	rep stosb

	movw	$InitArrayStart, %si
1:	cmpw	$InitArrayEnd, %si
	jae	2f
	calll	*(%si)			// %esi is preserved by the callee
	addw	$4, %si
	jmp	1b

2:	calll	main
	pushl	%eax			// the status, for either calling convention
	calll	Terminate

	.section .note.GNU-stack, "", @progbits
