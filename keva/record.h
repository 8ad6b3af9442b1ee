// The integrity record on keva's side: the record keva writes after the
// coded stream, and the judgement of a KEVA file's tail after a decode. The
// layout and the rules are the self-extractor's own code
// (format/integrity.h), so that keva and a self-extracting file always
// agree on what is a record and whether it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/integrity.h"
#include "keva/byte_stream.h"
#include "keva/header.h"

namespace keva {

/// What keva records after the coded stream.
struct RecordOptions {
  bool write = true;             ///< false: the file ends with the coded stream, as without records
  std::optional<uint32_t> mode;  ///< the original's permission bits, st_mode & 07777
  std::optional<int64_t> mtime;  ///< its modification time, seconds since 1970
  /// The original is a folder's tar stream: the record is of version 2.
  bool folder = false;
  std::string command;     ///< with folder: run after extracting (1 to 4,095 bytes), or none
  bool temporary = false;  ///< with command: extract into a temporary folder, removed after
};

/// The longest command a command block holds.
inline constexpr size_t MaxCommandBytes = 4095;

/// CRC-32C of the header's 9 + name length bytes.
uint32_t HeaderCrc(const Header& h);

/// The bytes that follow streamEnd bytes of KEVA data (header and coded
/// stream), for an original with the data check dataCheck and a header with
/// the CRC-32C headerCrc: the 52 bytes of the record, of version 1 for a
/// file; for a folder the command block, if there is a command, and the
/// record of version 2, whose header CRC goes on over the command block.
std::vector<uint8_t> EncodeRecord(const RecordOptions& o, uint64_t streamEnd, uint32_t headerCrc,
                                  const format::Check& dataCheck);

/// What the end of a KEVA file says after a decode that reached the original size.
struct TailVerdict {
  uint64_t end = 0;      ///< KEVA bytes the decode consumed
  uint64_t total = 0;    ///< KEVA bytes in all
  bool present = false;  ///< the data's last bytes hold a record
  uint64_t after = 0;    ///< bytes between the record and the data's end, when present
  format::RecordCheck check = format::RecordCheck::Absent;
  format::RecordFields fields = {};  ///< when present
  uint8_t version = 0;               ///< the record's, when present
  bool folder = false;               ///< a version-2 record says the original is a tar
  std::string command;               ///< its command block's command
  bool temporary = false;            ///< and its flag to run it in a temporary folder
  std::string fault;  ///< a version-2 record's flags that do not fit together, for the user
};

/// Reads the rest of in after a complete decode of the stream of h, whose
/// output had the data check dataCheck, and judges the record the data's
/// last bytes hold, if any.
TailVerdict JudgeTail(ByteReader& in, const Header& h, const format::Check& dataCheck);

/// What a failed check means, for the user.
std::string CheckFailure(format::RecordCheck check);

}  // namespace keva
