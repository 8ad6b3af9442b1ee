// The unpacker at the head of a packed Windows program (x86-64). The packed
// file's first section is the program's memory, read-write and empty; its
// second holds these bytes, followed by the decoder of stub.S (KevaUnpack
// and the routines it calls, copied by the pack tool), the import tables the
// loader fills in, and the stream. The loader enters at KevaPeEntry as it
// would enter the program: the stack pointer 8 past a multiple of 16, the
// direction flag clear.
//
// The image is decoded into fresh memory behind the program's (the decoder
// reads the byte before the image as 0, and the byte before the program's
// first section is the loader's header page), then copied into place. The
// loader fills in only the functions the unpacker calls; the program's own
// import table holds the places of their names, as linked, and the
// unpacker puts each function's address there (GetProcAddress: the names
// travel packed, not in the loader's tables), stamps the length, makes the code pages read-execute
// (no page is ever writable and executable) and jumps to the program's
// entry with every register the program may rely on as it found it: the
// stack, the argument and the registers a callee keeps.
//
// A file cut short (a partial download) that the loader still takes lacks
// the end of this section, which it reads as zeros: the section's last byte,
// never 0 in the file, says so before the stream is read. The unpacker then
// says it on standard error and ends with status 1, as the program ends on
// a file that is not whole.
//
// Calls to the system follow its convention: the arguments in %rcx, %rdx,
// %r8, %r9, 32 bytes of room for them above the return address, the stack
// pointer a multiple of 16 at the call; %rbx, %rsi and %rdi are kept.

	.section .text.kevapestub, "ax", @progbits

	.set	PageExecuteRead, 0x20
	.set	StatusNoMemory, 8	// the run-time error "not enough memory"
	.set	StatusCutShort, 1
	.set	StdError, -12		// STD_ERROR_HANDLE

// The parameters, filled in by the pack tool (stub_pe.h, PeStubParams); then
// a copy of the program's length stamp, which the build stamps in the
// packed file and the unpacker copies into the program.
	.globl	KevaPeStubBegin
KevaPeStubBegin:
Params:
ScratchAt:	.quad	0
ImageSize:	.quad	0
ProbsAt:	.quad	0
StreamAt:	.quad	0
ImageAt:	.quad	0
IatAt:		.quad	0
NamesAt:	.quad	0
DllAt:		.quad	0
CellAt:		.quad	0
CodeAt:		.quad	0
CodeSize:	.quad	0
ProtectAt:	.quad	0
ExitAt:		.quad	0
EntryAt:	.quad	0
StdHandleAt:	.quad	0
WriteAt:	.quad	0
LoadAt:		.quad	0
FindAt:		.quad	0
LastAt:		.quad	0
Cell:		.space	36

	.set	P, Params
	.globl	KevaPeEntry
KevaPeEntry:
	push	%rbx
	push	%rsi
	push	%rdi
	push	%rcx			// the program's argument, as the loader gave it
	sub	$40, %rsp		// room for the arguments and the old protection: aligned
	lea	Params(%rip), %rbx
	mov	LastAt - P(%rbx), %rax
	cmpb	$0, (%rax)
	je	CutShort
	mov	ScratchAt - P(%rbx), %rdi
	mov	ImageSize - P(%rbx), %rdx
	mov	ProbsAt - P(%rbx), %rcx
	mov	StreamAt - P(%rbx), %rsi
	call	Decoder
	mov	ScratchAt - P(%rbx), %rsi
	mov	ImageAt - P(%rbx), %rdi
	mov	ImageSize - P(%rbx), %rcx
	rep movsb
	mov	DllAt - P(%rbx), %rcx
	mov	LoadAt - P(%rbx), %rax
	call	*(%rax)
	xchg	%rax, %rsi		// the DLL's handle
	mov	IatAt - P(%rbx), %rdi
2:	mov	(%rdi), %rdx		// the place of a name, 0 at the end
	test	%rdx, %rdx
	jz	3f
	add	NamesAt - P(%rbx), %rdx
	mov	%rsi, %rcx
	mov	FindAt - P(%rbx), %rax
	call	*(%rax)
	stosq
	jmp	2b
3:
	mov	CellAt - P(%rbx), %rdi
	mov	Cell + 32 - P(%rbx), %eax
	stosl
	mov	CodeAt - P(%rbx), %rcx
	mov	CodeSize - P(%rbx), %rdx
	push	$PageExecuteRead
	pop	%r8
	lea	32(%rsp), %r9
	mov	ProtectAt - P(%rbx), %rax
	call	*(%rax)
	test	%eax, %eax
	jz	1f
	mov	EntryAt - P(%rbx), %rax
	add	$40, %rsp
	pop	%rcx
	pop	%rdi
	pop	%rsi
	pop	%rbx
	jmp	*%rax
// Without read-execute code the program cannot run: it ends as on a lack
// of memory.
1:	push	$StatusNoMemory
2:	pop	%rcx
	mov	ExitAt - P(%rbx), %rax
	call	*(%rax)
// WriteFile(GetStdHandle(StdError), Message, its length, a count's room
// (the program's argument, never needed now), no overlapped): a failure to
// write changes nothing, the status is the same.
CutShort:
	push	$StdError
	pop	%rcx
	mov	StdHandleAt - P(%rbx), %rax
	call	*(%rax)
	xchg	%rax, %rcx
	lea	Message(%rip), %rdx
	push	$MessageEnd - Message
	pop	%r8
	lea	40(%rsp), %r9
	andq	$0, 32(%rsp)
	mov	WriteAt - P(%rbx), %rax
	call	*(%rax)
	push	$StatusCutShort
	jmp	2b
Message:
	.ascii	"This file is incomplete (cut short); nothing extracted\r\n"
MessageEnd:
// The decoder's bytes follow here in the packed file.
Decoder:
	.globl	KevaPeStubEnd
KevaPeStubEnd:

	.section .note.GNU-stack, "", @progbits
