// The DOS file calls (INT 21h), one function each, the only place that asks
// DOS for files. Each gives 0 or the run-time code of its failure: DOS's own
// error number as it is (2 file not found, 3 path not found, 4 no free
// handle, 5 access denied, 6 invalid handle, 80 file exists ...), except a
// critical error answered "fail" (DOS error 83), which is 150 plus the
// device's error number (150 write-protected, 152 drive not ready ...).
//
// Names are NUL-terminated and at most 79 characters, in the program's
// segment like every near pointer. The host tests link a DOS of their own in
// place of these calls, to try full disks and failures without a broken disk.
#pragma once

#include <stdint.h>

namespace dos {

/// Open modes of Open: the access bits of INT 21h AH=3Dh.
enum OpenMode : uint8_t { ReadOnly = 0, WriteOnly = 1, ReadWrite = 2 };

/// Origins of Seek: INT 21h AH=42h's AL.
enum SeekFrom : uint8_t { FromStart = 0, FromHere = 1, FromEnd = 2 };

constexpr uint8_t ErrFileExists = 80;  ///< CreateNew found a file at the name

/// Attribute bits of GetAttributes and SetAttributes.
enum Attribute : uint16_t {
  ReadOnlyAttribute = 0x01,
  VolumeAttribute = 0x08,
  FolderAttribute = 0x10
};

/// Bits of DeviceInfo: a device (else a file on a disk), and for a device
/// the console's input and output.
enum DeviceBits : uint16_t { ConsoleInput = 0x01, ConsoleOutput = 0x02, IsDevice = 0x80 };

constexpr int TrueNameMax = 128;  ///< bytes of TrueName's answer, NUL included

/// Opens an existing file (AH=3Dh).
uint8_t Open(const char* Name, OpenMode Mode, uint16_t& Handle);

/// Creates a file, or empties the one at Name (AH=3Ch, normal attributes).
uint8_t Create(const char* Name, uint16_t& Handle);

/// Creates a file only where none is: error 80 if one is there (AH=5Bh).
uint8_t CreateNew(const char* Name, uint16_t& Handle);

/// Reads up to Count bytes (AH=3Fh); Got is fewer at the end of the file, 0 there.
uint8_t Read(uint16_t Handle, void* Buf, uint16_t Count, uint16_t& Got);

/// Writes Count bytes (AH=40h); Put is fewer on a full disk, with no error:
/// what that means is the caller's business. A Count of 0 writes nothing and
/// calls nothing (AH=40h with CX=0 would cut the file at its position).
uint8_t Write(uint16_t Handle, const void* Buf, uint16_t Count, uint16_t& Put);

/// Moves the file position to Offset from From (AH=42h); Pos is the new one.
/// A position past the end is accepted.
uint8_t Seek(uint16_t Handle, int32_t Offset, SeekFrom From, uint32_t& Pos);

/// Closes the handle (AH=3Eh).
uint8_t Close(uint16_t Handle);

/// Gives the file From the name To (AH=56h); fails with 5 if To exists.
uint8_t Rename(const char* From, const char* To);

/// Deletes the file Name (AH=41h).
uint8_t Delete(const char* Name);

/// The attributes of the file or folder Name (AX=4300h): 2 when nothing is
/// there, 3 when a folder of the name is missing.
uint8_t GetAttributes(const char* Name, uint16_t& Attributes);

/// Gives the file Name the attributes (AX=4301h).
uint8_t SetAttributes(const char* Name, uint16_t Attributes);

/// What the handle stands for (AX=4400h): DeviceBits.
uint8_t DeviceInfo(uint16_t Handle, uint16_t& Info);

/// The full name DOS gives Name (AH=60h, DOS 3 and later): drive, folders
/// from the root, upper case, as "C:\SUB\FILE.TXT"; the same file always
/// gets the same full name, whichever way it was named.
uint8_t TrueName(const char* Name, char (&Full)[TrueNameMax]);

/// Sets the date and time, in DOS's packed fields, that the file gets when
/// the handle is closed (AX=5701h).
uint8_t SetFileTime(uint16_t Handle, uint16_t Date, uint16_t Time);

/// Makes the folder Name (AH=39h): 5 when something is there already.
uint8_t MakeFolder(const char* Name);

/// Makes Name the current folder of its drive (AH=3Bh).
uint8_t ChangeFolder(const char* Name);

/// The current folder of Drive (0 the current drive, 1 A:, ...) into To, 64
/// bytes, without the drive and the first backslash (AH=47h).
uint8_t CurrentFolder(uint8_t Drive, char* To);

}  // namespace dos
