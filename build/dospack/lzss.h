// The packing of a DOS program's image (dospack.cc), which the unpacker at
// the packed program's head undoes as it starts (runtime/dos/unpack.S):
// groups of a flag byte and up to eight items, its bits from the most
// significant down, 0 a literal byte, 1 a reference of two bytes, a
// little-endian word whose low 12 bits are the distance back less one (1
// to 4096) and whose high 4 bits the length less three (3 to 18). A
// reference copies a byte at a time, so it may run into the bytes it makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dospack {

using Bytes = std::vector<uint8_t>;

constexpr int MaxDistance = 4096;
constexpr int MinLength = 3, MaxLength = 18;

/// The packed form of Image, as short as the format allows: the items are
/// chosen by dynamic programming over the whole image.
Bytes Pack(const Bytes& Image);

/// Image again from its packed form and its length, as the unpacker does
/// it; false when Packed is no such form (a reference before the start, or
/// too few bytes).
bool Unpack(const Bytes& Packed, size_t Length, Bytes& Image);

}  // namespace dospack
