// Raw Linux system calls, made with no C library between: Syscall(N, ...)
// takes the call's number from <asm/unistd.h> and up to four arguments
// (Syscall5: five) and gives the kernel's result, a negative errno on
// failure. How the call is made is the processor's
// (runtime/linux/PROCESSOR/processor.h, which the build names as
// KEVA_PROCESSOR_HEADER), and so are the calls that not every processor
// has: ReadLink, Reachable, Rename, PollOne and ProcessGroup make x86-64's
// older calls and the others' generic ones (runtime/linux/generic.h).
#pragma once

#include KEVA_PROCESSOR_HEADER
