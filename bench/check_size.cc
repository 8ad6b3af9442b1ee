// check_size_with and check_size_without: one stored program built twice, as
// the self-extractor is built, with and without the calls it makes of the
// data check and the record's reading (the header's CRC-32C, StartCheck,
// AddToCheck on the rebuilt bytes, JudgeRecord and ReadRecord on the last
// bytes). The difference of their sizes (`size out/check_size_*`) is what the
// integrity check costs a stored program, calls included. Not a test, and
// never run: its inputs come from the command line only so that nothing is
// known when it is compiled.
#include "runtime/halt.h"
#include "runtime/startup.h"
#if defined(KEVA_WITH_CHECK)
#include "format/check.h"
#include "format/integrity.h"
#endif

namespace {

#if defined(KEVA_WITH_CHECK)
format::Check Data;

/// What the self-extractor does with the record: its verdict, and the mode and time it carries.
uint8_t Judge(const uint8_t* Bytes, uint32_t Len) {
  uint32_t HeaderCrc = format::Crc32c(0, Bytes, 9 + Bytes[7]);
  format::StartCheck(Data);
  format::AddToCheck(Data, Bytes, Len);
  int32_t At;
  format::RecordCheck Verdict =
      format::JudgeRecord(Bytes, int32_t(Len), Len + Bytes[0], Len, HeaderCrc, Data.Crc, At);
  if (Verdict == format::RecordCheck::Absent) return 0;
  format::RecordFields Fields = format::ReadRecord(Bytes + At);
  return uint8_t(Verdict) + uint8_t(Fields.Mode + Fields.ModTime + Fields.Flags);
}
#endif

}  // namespace

int main(int Argc, char** Argv) {
  runtime::Start(Argc, Argv);
  uint8_t Status = uint8_t(Argc);
#if defined(KEVA_WITH_CHECK)
  Status = Judge(reinterpret_cast<const uint8_t*>(Argv[0]), uint32_t(Argc));
#endif
  runtime::Halt(Status);
}
