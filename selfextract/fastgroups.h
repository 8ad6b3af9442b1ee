// The fast way through the coded stream: groups that cannot reach an end of
// the decode are taken one after the other with none of the per-item tests.
//
// A group cannot reach an end when its 17 bytes at most are in InBuf and
// within the KEVA data, when the original size lies beyond the most it can
// produce (8 x (MinLen + 16) bytes), and when its stores stay at or above
// position 0; its reads stay within the window once 4096 bytes have been
// produced. The groups run on until the progress step or the shift has
// work, so those come between groups exactly as on the per-item path.
//
// The bytes go straight to OutBuf, and a back-reference reads the bytes it
// names from there: OutBuf keeps the 4096 newest bytes in front of its
// first position. The window is not written while the groups run, so the
// positions below WinPos stand as they were, as a copy that runs past the
// newest byte must read them; the groups' bytes enter it at the end, in one
// block. References are copied 16 bytes at a time; what a copy writes past
// its end lies beyond the newest byte in OutBuf, where the next item writes
// over it or nothing reads it. A group of eight equal references that only
// extends a run of one byte (zeros, as keva codes them) is filled, without
// reading back what the group before it has just stored.
#pragma once

namespace selfextract {

/// Sends every group through the per-item path: the judge the tests and
/// fuzzers hold the fast path against.
extern bool PerItemOnly;

/// Decodes the groups that follow while none can reach an end, and stops
/// after the first one after which the progress step or the shift has work.
/// Leaves every count, the window and OutBuf as the per-item path leaves
/// them after the same groups. False when it decoded none: the next group
/// could reach an end and must take the per-item path.
bool DecodeFastGroups();

}  // namespace selfextract
