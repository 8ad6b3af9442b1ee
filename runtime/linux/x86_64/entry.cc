// Where the kernel enters a program of ours on x86-64 when no C library
// starts it. The kernel leaves the stack pointer at the argument count; the call needs
// needs it 16-byte aligned. KevaStart (runtime/linux/start.cc) never returns.
asm(".text\n"
    ".global _start\n"
    ".type _start, @function\n"
    "_start:\n"
    "  xorl %ebp, %ebp\n"
    "  movq %rsp, %rdi\n"
    "  andq $-16, %rsp\n"
    "  call KevaStart\n");
