// KEVA files with an integrity record, as keva itself writes them, for the
// tests of the record on each platform: keva run on an original of a given
// mode and time, the single bits whose flip each test tries, and the damage
// campaign: every kind of damage by chance, in-process in full and on each
// platform's stored self-extractor as a sample.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "format/integrity.h"
#include "tests/kevastream.h"

namespace kevatest {

constexpr int RecordBytes =
    format::RecordSize;  ///< the integrity record keva writes after the stream

/// keva's file for Original, recorded as Name, with its integrity record
/// unless Options say otherwise; the original is made in Dir with the
/// permission bits Mode and the modification time Time, which the record
/// keeps, and removed again.
inline Bytes KevaWithRecord(const std::string& Dir, const Bytes& Original, const std::string& Name,
                            const std::string& Options = "", mode_t Mode = 0644,
                            time_t Time = 1577923200) {
  std::string In = Dir + "/.original", Out = Dir + "/.made.kv";
  WriteFile(In, Original);
  struct timespec Times[2] = {{Time, 0}, {Time, 0}};
  EXPECT_EQ(chmod(In.c_str(), Mode), 0);
  EXPECT_EQ(utimensat(AT_FDCWD, In.c_str(), Times, 0), 0);
  std::string Cmd =
      std::string(KEVA_PATH) + " -q -c " + Options + " -N '" + Name + "' " + In + " > " + Out;
  EXPECT_EQ(std::system(Cmd.c_str()), 0) << Cmd;
  Bytes Made = ReadFile(Out);
  std::filesystem::remove(In);
  std::filesystem::remove(Out);
  return Made;
}

/// One bit flipped in a file with a record, and whether the decode itself
/// still holds, so that only the check can tell.
struct RecordFlip {
  int Offset;
  uint8_t Bit;  ///< one that leaves a short plain name a plain name
  bool Decodes;
};

/// For a file of End bytes: the name's first character, the middle of the
/// stream, the record's data check, its mode and its last byte.
inline std::vector<RecordFlip> RecordFlips(int End) {
  const int Record = End - RecordBytes;
  return {{9, 0x01, true},
          {Record / 2, 0x40, false},
          {Record + 13, 0x10, true},
          {Record + 30, 0x01, true},
          {End - 1, 0x80, true}};
}

/// The damage campaign over Good, a KEVA file that ends in its record: each
/// case is Good damaged one way, handed to Visit with the name of its kind.
/// Every single-bit flip; Overwrites runs of 1 to 16 random bytes anywhere;
/// bursts of 2 to 16 random bytes across the end of the stream and the start
/// of the record, at every place; 1 to MaxAppended bytes appended (random,
/// or a transfer's ^Z padding, a line end); cuts at every length inside the
/// record. Seeded, so a case that fails comes back.
inline void ForEachDamage(const Bytes& Good, uint32_t Seed, int Overwrites, int MaxAppended,
                          const std::function<void(const char* Kind, const Bytes&)>& Visit) {
  std::mt19937 Random(Seed);
  auto Byte = [&] { return static_cast<uint8_t>(Random()); };
  const size_t Size = Good.size(), Record = Size - RecordBytes;
  Bytes D = Good;
  for (size_t Bit = 0; Bit < Size * 8; ++Bit) {
    D[Bit / 8] ^= static_cast<uint8_t>(1 << (Bit % 8));
    Visit("bit flip", D);
    D[Bit / 8] = Good[Bit / 8];
  }
  for (int I = 0; I < Overwrites; ++I) {
    size_t Len = 1 + Random() % 16, At = Random() % (Size - Len + 1);
    for (size_t J = At; J < At + Len; ++J) D[J] = Byte();
    Visit("overwrite", D);
    std::copy(Good.begin() + At, Good.begin() + At + Len, D.begin() + At);
  }
  for (size_t Len = 2; Len <= 16; ++Len)
    for (size_t At = Record - Len + 1; At < Record && At + Len <= Size; ++At)
      for (int Fill = 0; Fill < 4; ++Fill) {
        for (size_t J = At; J < At + Len; ++J) D[J] = Byte();
        Visit("burst across the record's start", D);
        std::copy(Good.begin() + At, Good.begin() + At + Len, D.begin() + At);
      }
  for (int Len = 1; Len <= MaxAppended; ++Len) {
    Bytes A = Good;
    uint8_t Pad = Len % 3 == 0 ? 0x1A : Len % 3 == 1 ? 0 : 0x0A;
    for (int J = 0; J < Len; ++J) A.push_back(Len % 2 ? Byte() : Pad);
    Visit("bytes appended", A);
  }
  for (size_t Cut = Record; Cut < Size; ++Cut)
    Visit("cut inside the record", Bytes(Good.begin(), Good.begin() + Cut));
}

/// Some cases of every kind of the campaign, for the stored self-extractors
/// of the other platforms, where each case is a run: the boundary burst
/// that once passed, a flip in the size and one in the record, a flip with
/// a byte appended, padding after the record, a cut record, and damage to
/// the record's last marks.
inline std::vector<std::pair<std::string, Bytes>> DamageSample(const Bytes& Good) {
  const size_t Size = Good.size(), Record = Size - RecordBytes;
  std::vector<std::pair<std::string, Bytes>> Cases;
  auto Add = [&](const std::string& What, Bytes D) { Cases.emplace_back(What, std::move(D)); };
  Bytes D = Good;
  for (size_t J = Record - 3; J < Record + 12; ++J) D[J] ^= 0x5A;
  Add("a burst across the record's start", D);
  D = Good;
  D[6] ^= 0x04;
  D[Record + 1] ^= 0x01;
  Add("a flip in the size and one in the record", D);
  D = Good;
  D[Record / 2] ^= 0x10;
  D.push_back('\n');
  Add("a flip in the stream and a line end appended", D);
  D = Good;
  D.insert(D.end(), 100, 0x1A);
  Add("padding after the record", D);
  Add("a cut inside the record", Bytes(Good.begin(), Good.end() - 7));
  D = Good;
  for (size_t J = Size - 12; J < Size; ++J) D[J] = 0;
  Add("the record's last marks overwritten", D);
  return Cases;
}

}  // namespace kevatest
