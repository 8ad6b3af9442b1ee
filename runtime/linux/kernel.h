// The parts of the Linux kernel's interface that the run-time layer uses:
// flags, structures and signal numbers as the kernel defines them. Written
// out here rather than taken from the C library's headers, so that the same
// code builds with no C library at all and next to one. What differs from
// one processor to another (the layout of struct stat and struct sigaction,
// some open() flags) is in the processor's header, included at the end.
#pragma once

#include <stdint.h>

namespace runtime::linux {

// open() flags and the *at() calls' folder and flags.
constexpr int OpenRead = 0, OpenWrite = 1, OpenReadWrite = 2;
constexpr int OCreat = 0100, OExcl = 0200, ONoCtty = 0400, OTrunc = 01000;
constexpr int OCloExec = 02000000, OPath = 010000000;  // ODirectory, ONoFollow: the processor's
constexpr int AtCurrentFolder = -100;                  ///< AT_FDCWD
constexpr int AtNoFollow = 0x100;                      ///< AT_SYMLINK_NOFOLLOW
constexpr int AtFollow = 0x400;                        ///< AT_SYMLINK_FOLLOW
constexpr int AtEmptyPath = 0x1000;                    ///< AT_EMPTY_PATH
constexpr int WriteAccess = 2;                         ///< W_OK
constexpr int SeekSet = 0;

// File types in a FileStatus's Mode (the processor's layout).
constexpr uint32_t TypeMask = 0170000, TypeFolder = 0040000, TypeFile = 0100000;
constexpr uint32_t TypeLink = 0120000, TypeFifo = 0010000;
constexpr uint32_t TypeCharDevice = 0020000, TypeBlockDevice = 0060000;

// The terminal: struct termios as ioctl TCGETS gives it, and the calls.
struct Termios {
  uint32_t Iflag, Oflag, Cflag, Lflag;
  uint8_t Line;
  uint8_t Cc[19];
};
constexpr uint32_t Icanon = 0000002, Echo = 0000010, EchoNl = 0000100;
constexpr int Vtime = 5, Vmin = 6;
constexpr unsigned long TcGets = 0x5401, TcSets = 0x5402, TcFlush = 0x540B;
constexpr unsigned long TiocGetPgrp = 0x540F, TiocGetWinSize = 0x5413;
constexpr int FlushInput = 0;  ///< TCIFLUSH
struct WinSize {
  uint16_t Rows, Cols, Xpixels, Ypixels;
};

struct PollFd {
  int Fd;
  short Events, Revents;
};
constexpr short PollIn = 1;

// Signals.
constexpr int SigHup = 1, SigInt = 2, SigQuit = 3, SigIll = 4, SigTrap = 5, SigAbrt = 6;
constexpr int SigBus = 7, SigFpe = 8, SigUsr1 = 10, SigSegv = 11, SigUsr2 = 12, SigPipe = 13;
constexpr int SigAlrm = 14, SigTerm = 15, SigStkFlt = 16, SigTstp = 20, SigXcpu = 24;
constexpr int SigXfsz = 25, SigVtAlrm = 26, SigProf = 27, SigIo = 29, SigPwr = 30, SigSys = 31;
constexpr int SigRtMin = 32, SigRtMax = 64;
constexpr unsigned long SaNoDefer = 0x40000000, SaResetHand = 0x80000000;
using SignalHandler = void (*)(int);
inline const SignalHandler SigDefault = nullptr;
inline const SignalHandler SigIgnore = reinterpret_cast<SignalHandler>(1);
constexpr int SigBlock = 0, SigSetMask = 2;

}  // namespace runtime::linux

// The processor's part: Syscall, ODirectory and ONoFollow, FileStatus,
// SignalAction and ActionOf.
#include KEVA_PROCESSOR_HEADER

namespace runtime::linux {

/// O_TMPFILE: a file without a name in the folder opened, made a file's
/// name later by linkat. It holds O_DIRECTORY, whose value is the processor's.
constexpr int OTmpFile = 020000000 | ODirectory;

}  // namespace runtime::linux
