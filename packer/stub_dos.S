// The unpacker at the head of a packed DOS program (packer/dospack.cc): DOS
// loads the packed file, and this runs first, at 0x100, with CS = DS = ES =
// the program segment prefix and SS:SP the program's own stack. It moves
// itself and the packed stream up, out of the way, decodes the program
// image to 0x100, where it was linked to run, gives the image's branches
// their distances back, and jumps there. The start-up (start.S) then clears
// the BSS, over the bytes moved up and the probabilities, and runs as in an
// unpacked program.
//
// The stream is the one the stored self-extractor of the other platforms
// is packed with (packer/: compress.cc writes it, model.h spells each
// item, stub.S decodes it for x86-64, and its header comment gives the
// format): a binary range code, each bit on a pair of adaptive
// probabilities (one fast, shift 3, one slow, shift 6; their sum over 2^17
// is the chance of a 0), items of literals on a tree chosen by the top 3
// bits of the byte before, and matches of a length and a new or repeated
// distance. The image was branch filtered before it was packed: code built
// with -m16 calls and jumps with 32-bit distances, as x86-64 code does.
//
// Here, a 386 in real mode: 32-bit registers and addresses behind prefixes,
// every offset below 64 KB. The probabilities (KEVA_PROB_BYTES, from
// packer/stub.h) and three words of state behind them lie in a segment
// of their own, GS, at ProbsParagraph paragraphs from the PSP, so that a
// pair is reached by its offset alone:
//   %esi stream (DS)   %edi image (ES, DS)   %edx a pair's offset (GS)
//   %ebp range         %ebx code
// No 486 instruction (bswap, cmov). The byte before the image (the last of
// the command tail, in the PSP) reads as 0 while the image is decoded, and
// is put back.
//
// A file cut short (a partial download) is loaded as far as it goes, and
// DOS leaves the memory behind it as it was. So the moved bytes are summed
// as they are moved, and the last four bytes of the file, behind them, hold
// the sum's negative (never 0 in its top byte): a sum that is not matched
// says that bytes are missing, before the stream is read, and the unpacker
// says so on standard error and ends with status 1, as the program ends on
// a file that is not whole. The check and the message come first, so that
// a file cut anywhere behind them has both whole.
//
// The packer fills in the four words behind the first jump. Everything
// after the move runs at another address than it was assembled for, so it
// uses relative jumps and computed addresses only.
#include "packer/stub.h"

	.set	ImageEndVar, KEVA_PROB_BYTES	// 0x100 + the image's length
	.set	RepVar, KEVA_PROB_BYTES + 2	// the last match's distance
	.set	StateVar, KEVA_PROB_BYTES + 4	// IsMatch's pair: 0 after a literal, 8 after a match

	.code16
	.text
	.globl	UnpackStart
UnpackStart:
	jmp	Entry
ImageEnd:	.word	0	// 0x100 + the unpacked image's length
PackedLength:	.word	0	// bytes to move: this code and the packed stream
MoveTo:		.word	0	// where they go: above the probabilities, below 0xFF00
ProbsParagraph:	.word	0	// the probabilities' segment, from the PSP's
Entry:
	cld
	movw	$0x102, %si		// the four words, at their first place
	lodsw
	xchgw	%ax, %bx
	lodsw
	xchgw	%ax, %cx
	lodsw
	xchgw	%ax, %di
	lodsw
	xchgw	%ax, %dx
	movw	$0x100, %si
	pushw	%di
	xorl	%eax, %eax
	xorl	%ebp, %ebp
1:	lodsb
	stosb
	addl	%eax, %ebp
	loop	1b
	addl	(%si), %ebp		// the sum's negative, behind the bytes moved
	popw	%bp			// UnpackStart's new place
	jz	Whole
	movb	$0x40, %ah		// write to standard error
	movw	$2, %bx
	movw	$Whole - Message, %cx
	movw	$Message - UnpackStart + 0x100, %dx
	int	$0x21
	movw	$0x4c01, %ax		// end with status 1
	int	$0x21
Message:
	.ascii	"This file is incomplete (cut short); nothing extracted\r\n"
Whole:
	leaw	Moved - UnpackStart(%bp), %ax
	jmp	*%ax
Moved:
	movw	%cs, %ax
	addw	%dx, %ax
	movw	%ax, %gs
	pushw	%es
	movw	%ax, %es
	xorw	%di, %di
	movw	$KEVA_PROB_BYTES / 4, %cx
	movl	$0x80008000, %eax	// every probability one half
	rep stosl
	popw	%es
	movw	%bx, %gs:ImageEndVar
	xorl	%eax, %eax
	movw	%ax, %gs:RepVar
	movw	%ax, %gs:StateVar
	leaw	Stream - UnpackStart(%bp), %si
	movb	0xFF, %al
	pushw	%ax
	movb	$0, 0xFF
	movw	$4, %cx			// the code: the stream's first 4 bytes, big-endian
1:	shll	$8, %ebx
	lodsb
	movb	%al, %bl
	loop	1b
	orl	$-1, %ebp
	xorl	%edi, %edi
	movw	$0x100, %di
Next:
	cmpw	%gs:ImageEndVar, %di
	jae	Done
	movzwl	%gs:StateVar, %edx
	call	Bit
	jc	Match
	movzbl	-1(%di), %ecx
	shrl	$5, %ecx
	shll	$10, %ecx
	addl	$KEVA_LITERAL_AT, %ecx
	movl	$1, %eax
1:	leal	(%ecx,%eax,4), %edx
	call	Bit
	adcl	%eax, %eax
	testb	%ah, %ah
	jz	1b
	stosb
	movw	$0, %gs:StateVar
	jmp	Next
Match:
	movl	$KEVA_LEN_AT, %edx
	call	Number
	xchgl	%eax, %ecx		// the length less one
	movzwl	%gs:StateVar, %edx
	addw	$4, %dx			// IsRep
	call	Bit
	jc	1f
	movl	$KEVA_DIST2_AT, %edx
	cmpl	$1, %ecx
	jbe	2f
	movl	$KEVA_DIST_AT, %edx
2:	call	Number
	movw	%ax, %gs:RepVar
1:	incl	%ecx
	pushw	%si
	movw	%di, %si
	subw	%gs:RepVar, %si
	rep movsb			// byte by byte: a copy may overlap itself
	popw	%si
	movw	$8, %gs:StateVar
	jmp	Next
Done:
	popw	%ax
	movb	%al, 0xFF

// The branch filter undone (packer/branchfilter.h): at each position i
// with i + 6 <= size, a call or jump (E8, E9) or a conditional jump (0F
// 80..8F) whose 32-bit operand's top byte is 00 or FF holds the target's
// image offset, in 25 bits with their sign; it becomes the distance from
// the instruction's end again. The scan goes on behind every branch's
// operand, whatever its top byte, and behind any other byte.
//   %edi the image   %esi its size   %ecx i
	movzwl	%gs:ImageEndVar, %esi
	subw	$0x100, %si
	movw	$0x100, %di
	xorl	%ecx, %ecx
1:	leal	6(%ecx), %eax
	cmpl	%esi, %eax
	ja	9f
	movzwl	(%edi,%ecx), %eax	// the byte at i and the one behind it
	incl	%ecx			// where an E8 or E9's operand starts
	cmpb	$0x0f, %al
	jne	2f
	andb	$0xf0, %ah
	cmpb	$0x80, %ah
	jne	1b
	incl	%ecx			// and a 0F 8x's
	jmp	3f
2:	andb	$0xfe, %al
	cmpb	$0xe8, %al
	jne	1b
3:	addl	$4, %ecx		// the instruction's end
	movb	-1(%edi,%ecx), %al
	incb	%al
	cmpb	$1, %al
	ja	1b
	movl	-4(%edi,%ecx), %eax
	subl	%ecx, %eax
	shll	$7, %eax
	sarl	$7, %eax
	movl	%eax, -4(%edi,%ecx)
	jmp	1b
9:	movw	$0x100, %ax
	jmp	*%ax

// Number(%edx = its arrays): %eax = the number; changes %edx. A number
// x >= 1 with n bits below its top bit: n ones and a zero on the pairs
// 0..n, then the n bits, bit k from the top on pair n + 32 k.
Number:
	pushl	%ecx
	xorl	%ecx, %ecx
1:	call	Bit
	jnc	2f
	incl	%ecx
	addl	$4, %edx
	jmp	1b
2:	movl	$1, %eax
	jcxz	4f
3:	subl	$-128, %edx		// bit k from the top, of n: 4 n + 128 k
	call	Bit
	adcl	%eax, %eax
	loop	3b
4:	popl	%ecx
	ret

// Bit(%edx = a pair's offset in GS): CF = the bit decoded; updates the
// pair, moves on in the stream, and changes nothing else but the flags. The
// range is kept at 2^24 or more before each bit; the bound is (range >> 17)
// times the sum of the pair. After a 1 each probability p loses p >> shift;
// after a 0 it gains (65535 - p) >> shift, done as the same step on its
// complement.
Bit:
	pushl	%eax
	pushl	%ecx
	pushl	%edi
1:	cmpl	$0x1000000, %ebp
	jae	2f
	shll	$8, %ebp
	shll	$8, %ebx
	lodsb
	movb	%al, %bl
	jmp	1b
2:	movzwl	%gs:(%edx), %eax
	movzwl	%gs:2(%edx), %ecx
	addl	%ecx, %eax
	movl	%ebp, %ecx
	shrl	$17, %ecx
	imull	%ecx, %eax		// the bound
	movl	%ebp, %ecx
	subl	%eax, %ecx		// the range after a 1
	cmpl	%eax, %ebx		// CF: a 0
	jae	3f
	movl	%eax, %ecx		// the range after a 0; the flags stay
3:	movl	%ecx, %ebp
	sbbl	%ecx, %ecx		// all ones after a 0
	subl	%eax, %ebx		// the code less the bound after a 1
	andl	%ecx, %eax
	addl	%eax, %ebx
	movl	%gs:(%edx), %eax
	xorl	%ecx, %eax
	movl	%eax, %edi
	shrl	$6, %edi
	andl	$0xffff0000, %edi	// the slow one's step, in the upper half
	subl	%edi, %eax
	movzwl	%ax, %edi
	shrl	$3, %edi		// the fast one's
	subl	%edi, %eax
	xorl	%ecx, %eax
	movl	%eax, %gs:(%edx)
	cmpl	$1, %ecx		// CF after a 1
	popl	%edi
	popl	%ecx
	popl	%eax
	ret
Stream:

	.section .note.GNU-stack, "", @progbits
