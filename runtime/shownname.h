// How a file name is shown on the screen. A name can come from whoever made
// a KEVA file, so it must not send anything to the terminal but text: control
// characters (C0, DEL, and the C1 controls U+0080 to U+009F, which an 8-bit
// terminal obeys as escape sequences), the controls of the text's direction
// (U+202E and the others, which make a name read as another) and bytes that
// are not part of valid UTF-8 are shown as '?'; text in UTF-8, "привет.txt"
// say, is shown as it is.
#pragma once

#include <stdint.h>

#include "runtime/text.h"

namespace runtime {

/// The length (1 to 4 bytes) of the character that starts at S[0], of Len
/// bytes (at least 1); Shown is false when it is to be masked. A byte that
/// does not start a valid UTF-8 sequence is a character of its own.
int NextCharacter(const uint8_t* S, int Len, bool& Shown);

/// Name with each masked character (see NextCharacter) replaced by '?'.
Text ShownName(const Text& Name);

}  // namespace runtime
