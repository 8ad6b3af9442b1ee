// Where the kernel enters a program of ours on riscv64 when no C library
// starts it: the stack pointer is at the argument count, 16-byte aligned as
// a call wants it. The global pointer is left alone: the program is linked
// without relaxation against it. KevaStart (runtime/linux/start.cc) never
// returns.
asm(".text\n"
    ".global _start\n"
    ".type _start, %function\n"
    "_start:\n"
    "  li ra, 0\n"
    "  mv a0, sp\n"
    "  call KevaStart\n");
