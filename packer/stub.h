// The unpacker of a packed program (stub.S), as the pack tool and the tests
// see it: where its probabilities lie, the parameters the tool fills in,
// and its two routines, which run on the host as they run in the stub. The
// offsets are shared with stub.S, which includes this header.
#pragma once

// Where each array of probability pairs lies, in bytes from the start of
// the probabilities; a pair is two 16-bit probabilities (model.h).
#define KEVA_STATE_AT 0     // IsMatch, IsRep after a literal; the same after a match
#define KEVA_LITERAL_AT 16  // 8 trees of 256 pairs, by the top bits of the byte before
#define KEVA_LEN_AT (KEVA_LITERAL_AT + 8 * 1024)  // a number's arrays: for one with n bits
#define KEVA_DIST2_AT (KEVA_LEN_AT + 4096)        // below its top bit, unary pair j at 4 j,
#define KEVA_DIST_AT (KEVA_DIST2_AT + 4096)       // then bit k from the top at 4 n + 128 k
#define KEVA_PROB_BYTES (KEVA_DIST_AT + 4096)

#ifndef __ASSEMBLER__

#include <stddef.h>
#include <stdint.h>

namespace pack {

/// The unpacker's parameters, at the end of its bytes (stub.S, Params), all
/// addresses in the program's memory; a copy of the program's length stamp
/// follows them, and the stream follows that.
struct StubParams {
  uint32_t ImageAt;    ///< where the image goes: the program's first byte after its headers
  uint32_t ImageSize;  ///< bytes of the image, to the end of the last segment's file bytes
  uint32_t ProbsAt;    ///< KEVA_PROB_BYTES of read-write memory behind the program
  uint32_t CellAt;     ///< the Value of the program's length stamp
  uint32_t EntryAt;    ///< the program's entry point
  uint32_t CodeAt;     ///< the first page made read-execute once the image is in place
  uint32_t CodeSize;   ///< the bytes of those pages
};

constexpr size_t StampCellSize = 36;  ///< a runtime::LengthStamp: the tag and the value

}  // namespace pack

extern "C" {
/// The unpacker's bytes, its parameters and the stamp's copy at their end.
extern const uint8_t KevaStubBegin[], KevaStubEnd[];
/// Decodes Stream into the Size bytes at Image and undoes the branch filter
/// there, with Probs (KEVA_PROB_BYTES, 4-aligned) as its working memory;
/// Image[-1] must be readable and 0.
void KevaUnpack(uint8_t* Image, const uint8_t* Stream, size_t Size, void* Probs);
/// Undoes the branch filter (branchfilter.h) on the Size bytes at Image.
void KevaUnfilter(uint8_t* Image, uint32_t Size);
}

#endif
