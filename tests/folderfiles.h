// KEVA files of folders for the tests, including ones keva would never
// write: tar bytes built header by header (or by GNU tar for real trees),
// compressed by keva with --no-record, then the command block and the
// version-2 integrity record appended here, the record's checks computed by
// the shared check code.
#pragma once

#include <stdint.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "format/check.h"
#include "format/integrity.h"
#include "tests/kevastream.h"

namespace kevatest {

/// A tar stream built member by member.
class TarBuilder {
 public:
  /// One ustar header (its checksum computed) and Data, padded to a block.
  TarBuilder& Entry(const std::string& Name, char Kind, const std::string& Data = "",
                    const std::string& Target = "", uint32_t Mode = 0644,
                    int64_t Time = 1577923200) {
    uint8_t H[512] = {};
    std::string Prefix, Short = Name;
    if (Name.size() > 100) {  // ustar's split at a '/': prefix, then the name
      size_t Cut = Name.rfind('/', 155);
      Prefix = Name.substr(0, Cut);
      Short = Name.substr(Cut + 1);
    }
    Field(H, 0, 100, Short);
    Field(H, 100, 8, Octal(Mode, 7));
    Field(H, 108, 8, Octal(0, 7));
    Field(H, 116, 8, Octal(0, 7));
    Field(H, 124, 12, Octal(Data.size(), 11));
    Field(H, 136, 12, Octal(static_cast<uint64_t>(Time), 11));
    H[156] = static_cast<uint8_t>(Kind);
    Field(H, 157, 100, Target);
    Field(H, 257, 8,
          std::string("ustar\0"
                      "00",
                      8));
    Field(H, 345, 155, Prefix);
    uint32_t Sum = 0;
    for (int I = 0; I < 512; ++I) Sum += I >= 148 && I < 156 ? ' ' : H[I];
    Field(H, 148, 8, Octal(Sum, 6) + std::string(1, '\0') + " ");
    Tar.insert(Tar.end(), H, H + 512);
    Tar.insert(Tar.end(), Data.begin(), Data.end());
    Tar.resize((Tar.size() + 511) / 512 * 512);
    return *this;
  }
  TarBuilder& Folder(const std::string& Name, uint32_t Mode = 0755) {
    return Entry(Name, '5', "", "", Mode);
  }
  TarBuilder& File(const std::string& Name, const std::string& Data, uint32_t Mode = 0644) {
    return Entry(Name, '0', Data, "", Mode);
  }
  TarBuilder& Link(const std::string& Name, const std::string& Target) {
    return Entry(Name, '2', "", Target, 0777);
  }
  /// A pax extended header of records "KEY=VALUE" for the next member.
  TarBuilder& Pax(const std::string& Key, const std::string& Value) {
    std::string R = " " + Key + "=" + Value + "\n";
    size_t Len = R.size() + 1;
    while (std::to_string(Len).size() + R.size() != Len) ++Len;
    return Entry("PaxHeaders/x", 'x', std::to_string(Len) + R);
  }
  /// The two zero blocks that end the stream.
  Bytes End() {
    Bytes B = Tar;
    B.resize(B.size() + 1024);
    return B;
  }
  Bytes Tar;

 private:
  static std::string Octal(uint64_t N, int Digits) {
    std::string S(Digits, '0');
    for (int I = Digits - 1; I >= 0; --I, N /= 8) S[I] = static_cast<char>('0' + N % 8);
    return S;
  }
  static void Field(uint8_t* H, int At, int Len, const std::string& S) {
    for (int I = 0; I < Len && I < static_cast<int>(S.size()); ++I)
      H[At + I] = static_cast<uint8_t>(S[I]);
  }
};

/// A folder's KEVA file: Tar compressed by keva under the name Name + ".tar"
/// without a record, then Command's block (if any) and a version-2 record
/// with Flags (the folder bit is added) and checks that hold.
inline Bytes FolderKeva(const std::string& Dir, const Bytes& Tar, const std::string& Name,
                        const std::string& Command = "", uint8_t Flags = 0) {
  std::string In = Dir + "/.tar", Out = Dir + "/.made.kv";
  WriteFile(In, Tar);
  std::string Cmd =
      std::string(KEVA_PATH) + " -q -c --no-record -N '" + Name + ".tar' " + In + " > " + Out;
  if (std::system(Cmd.c_str()) != 0) return {};
  Bytes K = ReadFile(Out);
  std::filesystem::remove(In);
  std::filesystem::remove(Out);
  uint32_t HeaderCrc = format::Crc32c(0, K.data(), 9 + K[7]);
  if (!Command.empty()) {
    Flags |= format::RecordHasCommand;
    K.insert(K.end(), Command.begin(), Command.end());
    K.push_back(static_cast<uint8_t>(Command.size() >> 8));
    K.push_back(static_cast<uint8_t>(Command.size()));
    // The header CRC goes on over the whole block: the command and its length.
    HeaderCrc = format::Crc32c(HeaderCrc, K.data() + K.size() - Command.size() - 2,
                               static_cast<uint32_t>(Command.size() + 2));
  }
  format::Check C;
  format::StartCheck(C);
  format::AddToCheck(C, Tar.data(), static_cast<uint32_t>(Tar.size()));
  uint8_t R[format::RecordSize];
  format::BuildRecord({0, 0, 0}, static_cast<uint32_t>(K.size()), HeaderCrc, C.Crc, R);
  R[4] = format::FolderRecordVersion;
  R[6] = Flags | format::RecordIsFolder;
  uint32_t Own = format::Crc32c(0, R, 44);
  for (int I = 0; I < 4; ++I) R[44 + I] = static_cast<uint8_t>(Own >> (24 - 8 * I));
  K.insert(K.end(), R, R + format::RecordSize);
  return K;
}

}  // namespace kevatest
