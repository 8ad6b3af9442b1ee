// The end of a DOS program: the way out of every path, normal or not.
#pragma once

#include <stdint.h>

namespace dos {

/// Notes the current folder of the drive that Name is on (Name's drive
/// letter, or the current drive), the first time the program is about to
/// change it: DOS keeps one current folder per drive for every program, so
/// Terminate puts it back.
void KeepFolderOf(const char* Name);

/// Puts back the interrupt vectors the program took over and the folder
/// KeepFolderOf noted, and ends the program through INT 21h AH=4Ch with
/// Status as its exit code.
[[noreturn]] void Terminate(uint8_t Status) asm("Terminate");

}  // namespace dos
