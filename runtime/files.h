// Untyped files with a record size of 1: every count and position is in
// bytes. A file is assigned a name, then opened (Reset) or created
// (Rewrite), read and written in blocks, positioned, measured and closed.
// Failures go through checked or unchecked I/O (errors.h).
//
// Beneath the block calls each file keeps one buffer, as an operating system
// would: reads are served from a read-ahead block, writes without a count
// wait in the buffer until it is full, the file is positioned, measured or
// closed, the console is written to, or the program ends. Every outcome a
// caller can observe stays that of unbuffered calls: counts, short reads,
// error codes, the order of errors and screen output. A file that Rewrite
// makes takes the place of its name only when it is closed, so a failed run
// leaves the name as it was.
#pragma once

#include <stdint.h>

#include "format/header.h"
#include "runtime/system.h"
#include "runtime/text.h"

namespace runtime {

constexpr int FileNameMax = format::UsedNameMax;  ///< longer names are cut, as DOS kept them

/// Access mode of Reset: 0 read only, 1 write only, 2 read and write.
extern uint8_t FileMode;

enum class Buffered : uint8_t { Nothing, ReadAhead, WriteBehind };

// A closed file is all zeros, so that a File in static storage needs no
// start-up code (and one elsewhere is made with File F{}).
struct File {
  Handle H;  ///< while open
  bool Open;
  bool Standard;  ///< standard input or output: never closed here
  bool Made;      ///< made by Rewrite and not yet in place of its name
  char Name[FileNameMax + 1];
  Replacement Work;      ///< while Made
  sys::FileStamp Stamp;  ///< given to a file made by Rewrite at Close
  bool StampRefused;     ///< after that Close: the file has its name, the system refused its stamp
  Buffered Holds;
  uint32_t BufPos;  ///< read-ahead: next byte to hand out
  uint32_t BufLen;  ///< bytes in Buf
  int64_t SysPos;   ///< where the system's position stands (the caller's is behind a read-ahead)
  uint8_t Buf[FileBufferSize];
};

/// Gives F the name Name, cut to its first 79 characters and ended by a
/// character 0 if it holds one. An empty name stands for standard input
/// (Reset) or standard output (Rewrite).
void Assign(File& F, const Text& Name);

/// Opens the existing file in FileMode.
void Reset(File& F);

/// Opens the running program's own file for reading, whatever its path.
void ResetProgram(File& F);

/// Creates the file anew. It is made under a temporary name beside the name
/// and takes the name's place when it is closed, with Permissions less the
/// umask; until then the name keeps what it held, and every way out of the
/// program but Close removes the new file. How says how the name's folders
/// are found; a folder at the name, a device and a file marked read-only
/// are not replaced (failure 5). How is fixed where the program is built, so
/// that a program links only the way it uses (the self-extractor's names all
/// come from files, the converter's from the user).
template <Folders How = Folders::AsGiven>
void Rewrite(File& F, uint32_t Permissions = 0666);

/// Whether a folder of F's name is a symbolic link (found as Folders::Beneath does).
bool LeadsThroughLink(const File& F);

/// Sets the permission bits (less the umask) and modification time that a
/// file made by Rewrite gets when it is closed.
void SetStamp(File& F, const sys::FileStamp& Stamp);

/// Reads up to Count bytes; Result is the count read: fewer at the end of the
/// file, 0 there, and no failure in either case.
void BlockRead(File& F, void* Buf, uint32_t Count, uint32_t& Result);

/// Writes Count bytes; fewer stored (a full disk) is failure 101.
void BlockWrite(File& F, const void* Buf, uint32_t Count);

/// Writes Count bytes; Result is the count stored, fewer on a full disk, and
/// that is no failure.
void BlockWrite(File& F, const void* Buf, uint32_t Count, uint32_t& Result);

/// Positions F at byte Pos; a position past the end is accepted.
void Seek(File& F, int64_t Pos);

/// The size of F in bytes.
int64_t FileSize(File& F);

/// Closes F; a file made by Rewrite now takes the place of its name.
void Close(File& F);

/// Whether the names of A and B denote one file.
bool SameFile(const File& A, const File& B);

/// Whether F's name denotes the running program's own file.
bool IsProgramFile(const File& F);

/// Makes the folder Name, whole, and every missing folder above it, as
/// mkdir -p does, and makes it the current folder. Name is changed while
/// the folders are made, and given back as it was.
void EnterFolder(char* Name);

/// Writes the bytes waiting in every open file; gives the code of the first
/// failure, 0 when all went well.
uint8_t FlushAllFiles();

/// Gives up every file made by Rewrite and not yet closed: its name keeps
/// what it held. Every way out of the program but a close passes here.
void AbandonUnfinishedFiles();

}  // namespace runtime
