// The unpacker at the head of a packed program (x86-64 Linux), and the
// routines it runs: KevaUnpack, which decodes the packed stream into the
// program's image and ends in KevaUnfilter, which gives the image's branches
// their relative targets back. The pack tool links this same code, copies the
// bytes from KevaStubBegin to KevaStubEnd into each packed file behind its
// program headers, and fills in the parameters at their end; the tool and
// the tests also call the two routines on the host, so the decoder that
// ships is the one that is tested. Everything here is position-independent
// (relative calls, RIP-relative data), so the copied bytes run wherever the
// packed file loads them.
//
// The kernel enters at KevaStubBegin with the stack pointer at argc, as the
// program's own start expects it. The unpacker keeps the stack as it found
// it, writes the image into the program's pages (read-write, no file bytes
// behind them), stamps the length, makes the code pages read-execute, and
// jumps to the program's entry. No page is writable and executable at once.
//
// The stream (compress.cc makes it; pack_test.cc checks the two agree) is
// a binary range code: a 32-bit range and code, each bit coded with a pair
// of adaptive probabilities, one fast (shift 3) and one slow (shift 6),
// whose mean is the chance of a 0. Items, until the image is complete:
//   literal  IsMatch[s]=0, then the byte's 8 bits, most significant first,
//            on a tree chosen by the top 3 bits of the byte before (0 at the
//            image's first byte)
//   match    IsMatch[s]=1, then the length less one as a number (Len), then
//            IsRep[s]: 1 repeats the last distance, 0 codes a new one as a
//            number (Dist2 for length 2, Dist for longer ones)
// with s = 0 after a literal (and at the start) and 1 after a match. A
// number x >= 1 with n bits below its top bit is n ones and a zero on the
// pairs 0..n of its arrays, then those n bits, the most significant first,
// bit k from the top (k = 1..n) on pair n + 32 k.
//
// Nothing in the stream is bound to x86-64 or Linux: bytes in, bytes out,
// 32-bit arithmetic, 20 KiB of probabilities, the image itself as the
// window. A DOS unpacker (a 386 in real mode, 32-bit registers behind
// operand-size prefixes) can decode it as it stands into an image of up to
// 64 KiB; only the branch filter is made for 32-bit operands, and a DOS
// packer would leave it out or give it a 16-bit form.

#include "packer/stub.h"

	.section .text.kevastub, "ax", @progbits

	.set	SysWrite, 1
	.set	SysOpen, 2
	.set	SysClose, 3
	.set	SysLseek, 8
	.set	SysMprotect, 10
	.set	SysExitGroup, 231
	.set	SeekData, 3
	.set	ErrNoSuchPlace, -6	// ENXIO: no data at or behind that offset
	.set	ProtReadExec, 5
	.set	StatusNoMemory, 8	// the run-time error "not enough memory"
	.set	StatusCutShort, 1

// First the file's length: a file cut inside the stored program (a
// download that stopped) would fault in the stream's missing pages. The
// own file through /proc/self/exe, asked for data at the stored program's
// last byte (the length stamp less one): ENXIO if the file ends before it.
// Without /proc the open fails, the seek with it, and the unpacking goes
// on. The kernel starts a program with these registers 0.
	.globl	KevaStubBegin
KevaStubBegin:
	lea	SelfPath(%rip), %rdi
	mov	$SysOpen, %al		// reading only
	syscall
	xchg	%eax, %edi
	mov	Cell + 32(%rip), %esi
	dec	%esi
	mov	$SeekData, %dl
	push	$SysLseek
	pop	%rax
	syscall
	cmp	$ErrNoSuchPlace, %eax
	je	CutShort
	push	$SysClose
	pop	%rax
	syscall

// The parameters are read in their order; the image goes in first, then
// the stamp, then the code pages turn read-execute. If they cannot, the
// program cannot run: the unpacker ends as on a lack of memory.
	lea	Params(%rip), %rsi
	lodsl				// ImageAt
	xchg	%eax, %edi
	lodsl				// ImageSize
	xchg	%eax, %edx
	lodsl				// ProbsAt
	xchg	%eax, %ecx
	push	%rsi
	add	$Stream - CellAt, %rsi
	call	KevaUnpack
	pop	%rsi
	lodsl				// CellAt: the program's stamp value
	xchg	%eax, %edx
	mov	Cell + 32 - EntryAt(%rsi), %eax
	mov	%eax, (%rdx)
	lodsl				// EntryAt
	xchg	%eax, %ebx
	lodsl				// CodeAt
	xchg	%eax, %edi
	mov	(%rsi), %esi		// CodeSize
	push	$ProtReadExec
	pop	%rdx
	push	$SysMprotect
	pop	%rax
	syscall
	test	%eax, %eax
	jnz	1f
	xor	%edx, %edx		// no exit routine for the program to register
	jmp	*%rbx
1:	push	$StatusNoMemory
	pop	%rdi
Exit:	mov	$SysExitGroup, %eax
	syscall
CutShort:
	push	$2			// standard error
	pop	%rdi
	lea	CutShortText(%rip), %rsi
	mov	$CutShortEnd - CutShortText, %dl
	push	$SysWrite
	pop	%rax
	syscall
	shr	%edi			// StatusCutShort
	jmp	Exit
SelfPath:
	.asciz	"/proc/self/exe"
CutShortText:
	.ascii	"This file is incomplete (cut short); nothing extracted\r\n"
CutShortEnd:

// KevaUnpack(%rdi = image, %rsi = stream, %rdx = the image's size,
// %rcx = KEVA_PROB_BYTES of read-write memory, 4-aligned): decodes the
// stream into the image and undoes the branch filter there. The byte
// before the image must be readable and 0; the stream is read no further
// than its encoder wrote it. Keeps %rbx, %rbp and %rsp as the C calling
// convention asks; the direction flag is clear.
//   %rsi stream   %rdi image   %r8 probabilities   %r9 the image's end
//   %ebp range    %ebx code    %r10 last distance  %r11 IsMatch of the state
	.globl	KevaUnpack
KevaUnpack:
	push	%rbx
	push	%rbp
	push	%rdx
	push	%rdi
	mov	%rcx, %rdi
	mov	%rcx, %r8
	mov	$KEVA_PROB_BYTES / 4, %ecx
	mov	$0x80008000, %eax	// every probability one half
	rep stosl
	mov	(%rsp), %rdi
	lea	(%rdi,%rdx), %r9
	lodsl
	bswap	%eax
	xchg	%eax, %ebx
	or	$-1, %ebp
	mov	%r8, %r11
Next:
	cmp	%r9, %rdi
	jae	Done
	mov	%r11, %rdx
	call	Bit
	jc	Match
	movzbl	-1(%rdi), %ecx
	shr	$5, %ecx
	shl	$10, %ecx
	lea	KEVA_LITERAL_AT(%r8,%rcx), %rcx
	push	$1
	pop	%rax
1:	lea	(%rcx,%rax,4), %rdx
	call	Bit
	adc	%eax, %eax
	test	%ah, %ah
	jz	1b
	stosb
	mov	%r8, %r11
	jmp	Next
Match:
	lea	KEVA_LEN_AT(%r8), %rdx
	call	Number
	xchg	%eax, %ecx		// the length less one
	lea	4(%r11), %rdx		// IsRep
	call	Bit
	jc	1f
	lea	KEVA_DIST2_AT(%r8), %rdx
	cmp	$1, %ecx
	jbe	2f
	add	$KEVA_DIST_AT - KEVA_DIST2_AT, %rdx
2:	call	Number
	mov	%eax, %r10d
1:	inc	%ecx
	push	%rsi
	mov	%rdi, %rsi
	sub	%r10, %rsi
	rep movsb			// byte by byte: a copy may overlap itself
	pop	%rsi
	lea	8(%r8), %r11
	jmp	Next
Done:
	pop	%rdi
	pop	%rsi
	pop	%rbp
	pop	%rbx
	// on into KevaUnfilter, with the image and its size

// KevaUnfilter(%rdi = image, %esi = its size): the branch filter undone.
// At each position i with i + 6 <= size, a call or jump (E8, E9) or a
// conditional jump (0F 80..8F) whose 32-bit operand's top byte is 00 or FF
// holds the target's image offset, in 25 bits with their sign; it becomes
// the distance from the instruction's end again. The scan goes on behind
// every branch's operand, whatever its top byte, and behind any other byte.
// Changes %eax, %ecx.
	.globl	KevaUnfilter
KevaUnfilter:
	xor	%ecx, %ecx
1:	lea	6(%rcx), %eax
	cmp	%esi, %eax
	ja	9f
	movzwl	(%rdi,%rcx), %eax	// the byte at i and the one behind it
	inc	%ecx			// where an E8 or E9's operand starts
	cmp	$0x0f, %al
	jne	2f
	and	$0xf0, %ah
	cmp	$0x80, %ah
	jne	1b
	inc	%ecx			// and a 0F 8x's
	jmp	3f
2:	and	$0xfe, %al
	cmp	$0xe8, %al
	jne	1b
3:	add	$4, %ecx		// the instruction's end
	mov	-1(%rdi,%rcx), %al
	inc	%al
	cmp	$1, %al
	ja	1b
	mov	-4(%rdi,%rcx), %eax
	sub	%ecx, %eax
	shl	$7, %eax
	sar	$7, %eax
	mov	%eax, -4(%rdi,%rcx)
	jmp	1b
9:	ret

// Number(%rdx = its arrays): %eax = the number; changes %rdx.
Number:
	push	%rcx
	xor	%ecx, %ecx
1:	call	Bit
	jnc	2f
	inc	%ecx
	add	$4, %rdx
	jmp	1b
2:	push	$1
	pop	%rax
	jecxz	4f
3:	sub	$-128, %rdx		// bit k from the top, of n: 4 n + 128 k
	call	Bit
	adc	%eax, %eax
	loop	3b
4:	pop	%rcx
	ret

// Bit(%rdx = a pair): CF = the bit decoded; updates the pair, moves on in
// the stream, and changes nothing else but the flags. The range is kept at
// 2^24 or more before each bit; the bound is (range >> 17) times the sum
// of the pair. After a 1 each probability p loses p >> shift; after a 0 it
// gains (65535 - p) >> shift, done as the same step on its complement. No
// branch on the bit and one store to the pair: a mispredicted bit and a
// load of the pair waiting on two half stores would cost more than the
// rest of the bit.
Bit:
	push	%rax
	push	%rcx
	push	%rdi
1:	cmp	$0x1000000, %ebp
	jae	2f
	shl	$8, %ebp
	shl	$8, %ebx
	lodsb
	mov	%al, %bl
	jmp	1b
2:	movzwl	(%rdx), %eax
	movzwl	2(%rdx), %ecx
	add	%ecx, %eax
	mov	%ebp, %ecx
	shr	$17, %ecx
	imul	%ecx, %eax		// the bound
	mov	%ebp, %ecx
	sub	%eax, %ecx		// the range after a 1
	cmp	%eax, %ebx		// CF: a 0
	cmovc	%eax, %ecx		// the range after a 0
	mov	%ecx, %ebp
	sbb	%ecx, %ecx		// all ones after a 0
	sub	%eax, %ebx		// the code less the bound after a 1
	and	%ecx, %eax
	add	%eax, %ebx
	mov	(%rdx), %eax
	xor	%ecx, %eax
	mov	%eax, %edi
	shr	$6, %edi
	and	$0xffff0000, %edi	// the slow one's step, in the upper half
	sub	%edi, %eax
	movzwl	%ax, %edi
	shr	$3, %edi		// the fast one's
	sub	%edi, %eax
	xor	%ecx, %eax
	mov	%eax, (%rdx)
	cmp	$1, %ecx		// CF after a 1
	pop	%rdi
	pop	%rcx
	pop	%rax
	ret

// The parameters, filled in by the pack tool (stub.h, StubParams); then a
// copy of the program's length stamp, which the build stamps in the packed
// file and the unpacker copies into the program; then the stream. The
// Windows unpacker (stub_pe.S) carries the bytes from KevaUnpack up to here
// as its decoder: they must stay position-independent and self-contained.
Params:
	.long	0			// ImageAt
	.long	0			// ImageSize
	.long	0			// ProbsAt
CellAt:	.long	0
EntryAt:
	.long	0
	.long	0			// CodeAt
	.long	0			// CodeSize
Cell:	.space	36
Stream:
	.globl	KevaStubEnd
KevaStubEnd:

	.section .note.GNU-stack, "", @progbits
