// The unpacker at the head of a packed DOS program (build/dospack/): DOS
// loads the packed file, and this runs first, at 0x100, with CS = DS = ES =
// the program segment prefix and SS:SP the program's own stack. It
// moves itself and the packed bytes up, out of the way, unpacks the program
// image to 0x100, where it was linked to run, and jumps there. The start-up
// (start.S) then clears the BSS, over the bytes moved up, and runs as in an
// unpacked program.
//
// The packed bytes are groups as in a KEVA file: a flag byte, then up to
// eight items governed by its bits from the most significant down, 0 a
// literal byte, 1 a reference: a little-endian word whose low 12 bits are
// the distance back less one (1 to 4096) and whose high 4 bits the length
// less three (3 to 18), copied a byte at a time, so that a reference may run
// into the bytes it makes. The image ends where its length says; the packer
// writes no item beyond it.
//
// The packer fills in the three words behind the first jump. Everything
// after the move runs at another address than it was assembled for, so it
// uses relative jumps and computed addresses only.
	.code16
	.text
	.globl	UnpackStart
UnpackStart:
	jmp	Entry
ImageEnd:	.word	0	// 0x100 + the unpacked image's length
PackedLength:	.word	0	// bytes to move: this code and the packed bytes
MoveTo:		.word	0	// where they go: above the image, below the stack
Entry:
	cld
	movw	0x102, %bx
	movw	0x104, %cx
	movw	0x106, %di
	movw	$0x100, %si
	pushw	%di
	rep movsb
	popw	%ax
	movw	%ax, %si
	addw	$(Packed - UnpackStart), %si
	addw	$(Moved - UnpackStart), %ax
	movw	$0x100, %di
	jmp	*%ax
Moved:
Group:
	lodsb
	movb	%al, %dl
	movb	$8, %dh
Item:
	cmpw	%bx, %di
	jae	Done
	shlb	$1, %dl
	jc	Reference
	movsb
	jmp	Next
Reference:
	lodsw
	movw	%ax, %cx
	shrw	$12, %cx
	addw	$3, %cx
	andw	$0x0FFF, %ax
	incw	%ax
	pushw	%si
	movw	%di, %si
	subw	%ax, %si
	rep movsb
	popw	%si
Next:
	decb	%dh
	jnz	Item
	jmp	Group
Done:
	movw	$0x100, %ax
	jmp	*%ax
Packed:

	.section .note.GNU-stack, "", @progbits
