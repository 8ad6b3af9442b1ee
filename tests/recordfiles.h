// KEVA files with an integrity record, as keva itself writes them, for the
// tests of the record on each platform: keva run on an original of a given
// mode and time, and the single bits whose flip each test tries.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kevastream.h"

namespace kevatest {

constexpr int RecordBytes = 52;  ///< the integrity record keva writes after the stream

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

}  // namespace kevatest
