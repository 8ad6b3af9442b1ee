// Where the kernel enters a program of ours on aarch64 when no C library
// starts it: the stack pointer is at the argument count, 16-byte aligned as
// a call wants it. KevaStart (runtime/linux/start.cc) never returns.
asm(".text\n"
    ".global _start\n"
    ".type _start, %function\n"
    "_start:\n"
    "  mov x29, #0\n"
    "  mov x30, #0\n"
    "  mov x0, sp\n"
    "  bl KevaStart\n");
