// Where the kernel returns from a signal handler on x86-64: the program's
// own rt_sigreturn, which each action names (processor.h, ActionOf).
asm(".text\n"
    ".global KevaSignalReturn\n"
    ".type KevaSignalReturn, @function\n"
    "KevaSignalReturn:\n"
    "  movl $15, %eax\n"
    "  syscall\n");
