// The console screen: text written at the cursor of the terminal, never on
// standard output, so redirection does not capture it. Lines end with CR
// LF. Without a terminal, messages go to standard error once each: cursor
// moves are dropped, and text written after one is dropped up to the next
// line end, so a line rewritten in place is not repeated.
//
// Every console write and key read is a point where a keyboard break ends
// the program: keys typed are dropped, "^C" and a line end are written, and
// the exit status is 255.
#pragma once

#include <stdint.h>

#include "runtime/text.h"

namespace runtime {

/// Writes S at the cursor, right-aligned in a field of Width characters.
void Write(const Text& S, int Width = 0);
void Write(const char* S);

/// Ends the line: CR LF.
void WriteLn();
void WriteLn(const char* S);

/// The cursor's column and row, counted from 1.
uint8_t WhereX();
uint8_t WhereY();

/// Places the cursor; a position off the screen is ignored.
void GotoXY(uint8_t X, uint8_t Y);

/// Ends the program as a keyboard break does, if Ctrl-C has been pressed.
void CheckBreak();

/// Whether the cursor stands at the start of a line, by the console's count.
bool AtLineStart();

/// Where the messages go: the screen (the normal place); standard output,
/// for the results a script reads (a listing, a test's outcome, the help),
/// which is the screen still when standard output is a terminal; or
/// nowhere (-q).
enum class Messages : uint8_t { ToScreen, ToOutput, Dropped };

/// Sends the messages that follow where To says.
void SendMessages(Messages To);

/// For what must be seen (an error, a question): the messages go to the
/// screen again, and start on a line of their own there. Gives where they
/// went before, for SendMessages after a question.
Messages BeginNotice();

/// Ends the screen's line if the cursor stands inside one, so that what
/// follows starts on a line of its own.
void EndScreenLine();

/// Puts bytes (a platform's cursor move) in front of the text that follows,
/// so that they go out in one write.
void QueueScreenBytes(const char* S, int Len);

}  // namespace runtime
