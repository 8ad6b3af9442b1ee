// Arbitrary KEVA data through the self-extractor's header and decoder. The
// sanitizers catch any read or write outside the window and the buffers;
// this target checks that every run ends in one of the program's defined
// outcomes, that what it writes is exactly what keva's own decoder makes of
// the same data (the two decoders follow the same window rules), and that
// its fast path ends, writes and leaves the window exactly as its per-item
// path does.
//
// The data's last bytes, whatever they are, then go through the
// integrity record's rules (format/integrity.h), and so does a true
// record put where the decode ended, whole and with each byte changed.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/header.h"
#include "format/integrity.h"
#include "format/recordedname.h"
#include "fuzz/finding.h"
#include "fuzz/sfx_in_memory.h"
#include "keva/decode.h"
#include "keva/header.h"
#include "keva/record.h"
#include "runtime/text.h"

namespace {

struct Reference {
  keva::HeaderStatus Status;
  keva::Header Header;
  keva::DecodeResult Result;
  std::vector<uint8_t> Output;
  keva::TailVerdict Tail;  ///< after a complete decode
  format::Check Data{};    ///< the data check of Output
};

// keva's reading of the same bytes: header, then the decode.
Reference DecodeWithKeva(const uint8_t* Data, size_t Size) {
  Reference R;
  FILE* In = fmemopen(const_cast<uint8_t*>(Data), Size, "rb");
  if (!In) abort();
  char* OutBuf = nullptr;
  size_t OutLen = 0;
  FILE* Out = open_memstream(&OutBuf, &OutLen);
  if (!Out) abort();
  keva::ByteReader Reader;
  keva::InitReader(Reader, In);
  keva::ByteWriter Writer;
  keva::InitWriter(Writer, Out);
  R.Status = keva::ReadHeader(Reader, &R.Header);
  if (R.Status == keva::HeaderStatus::Ok) R.Result = keva::Decode(Reader, R.Header, Writer);
  keva::Flush(Writer);
  R.Data = Writer.check;
  if (R.Result.complete) R.Tail = keva::JudgeTail(Reader, R.Header, Writer.check);
  fclose(Out);
  fclose(In);
  R.Output.assign(OutBuf, OutBuf + OutLen);
  free(OutBuf);
  return R;
}

// The recorded name as the self-extractor sees it.
runtime::Text NameText(const std::string& Name) {
  runtime::Text T;
  for (char C : Name) runtime::AppendChar(T, static_cast<uint8_t>(C));
  return T;
}

// The record rules over the data's own tail, and over a true record put
// right after the stream that keva decoded, as keva would write it.
void JudgeRecords(const Reference& Keva) {
  const keva::TailVerdict& T = Keva.Tail;
  if (T.present && T.check == format::RecordCheck::Good &&
      T.total - T.end != format::RecordSize + T.after)
    fuzzkit::Finding("a record that holds, %llu bytes after the stream",
                     static_cast<unsigned long long>(T.total - T.end));
  uint32_t HeaderCrc = keva::HeaderCrc(Keva.Header);
  std::vector<uint8_t> Record = keva::EncodeRecord({}, T.end, HeaderCrc, Keva.Data);
  auto Judge = [&] {
    int32_t At = 0;
    return format::JudgeRecord(Record.data(), format::RecordSize, T.end + format::RecordSize, T.end,
                               HeaderCrc, Keva.Data.Crc, At);
  };
  if (Judge() != format::RecordCheck::Good)
    fuzzkit::Finding("a true record after the stream does not hold");
  for (size_t I = 0; I < Record.size(); ++I) {
    Record[I] ^= 0x5A;
    format::RecordCheck Verdict = Judge();
    if (Verdict <= format::RecordCheck::Absent)
      fuzzkit::Finding("a record with byte %zu changed is taken for none, or holds", I);
    Record[I] ^= 0x5A;
  }
}

}  // namespace

// Whether the name the file is created under ends in a separator: it names
// a folder, and the creation fails with run-time error 5 before anything is
// written. The name as the self-extractor reads it: bytes missing from a
// header cut short read as 0.
bool NamesAFolder(const uint8_t* Data, size_t Size) {
  auto At = [&](size_t I) { return I < Size ? Data[I] : uint8_t{0}; };
  std::string Used;
  for (size_t I = 0; I < At(7) && I < 79 && At(8 + I) != 0; ++I) Used += char(At(8 + I));
  return !Used.empty() && Used.back() == '/';
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzzkit::SfxRun Sfx = fuzzkit::RunJudged(Data, Size);
  if (Sfx.ExitStatus == 5) {
    if (!NamesAFolder(Data, Size) || !Sfx.Output.empty())
      fuzzkit::Finding("run-time error 5, but the recorded name names no folder");
    return 0;
  }
  if (Sfx.ExitStatus != 0 && Sfx.ExitStatus != 1)
    fuzzkit::Finding("exit status %d, not one of the outcomes 0 and 1", Sfx.ExitStatus);

  bool SignatureOk = Size >= format::SignatureBytes &&
                     memcmp(Data, format::Signature, format::SignatureBytes) == 0;
  if (!SignatureOk) {
    if (Sfx.ExitStatus != 1 || Sfx.Created || !Sfx.Output.empty())
      fuzzkit::Finding("a wrong signature must end with status 1 before anything is created");
    return 0;
  }
  Reference Keva = DecodeWithKeva(Data, Size);
  if (Keva.Status == keva::HeaderStatus::BadSignature)
    fuzzkit::Finding("keva rejects a good signature");
  if (Keva.Status == keva::HeaderStatus::Truncated) {
    // The missing header bytes read as 0, and no decoding follows.
    if (Sfx.ExitStatus != 1 || !Sfx.Output.empty())
      fuzzkit::Finding("a cut header must produce nothing");
    return 0;
  }
  if (!format::IsSafeName(NameText(Keva.Header.name))) {
    if (Sfx.ExitStatus != 1 || Sfx.Created || !Sfx.Output.empty())
      fuzzkit::Finding("an unsafe name must be refused before anything is created");
    return 0;
  }
  if (Sfx.Output.size() > Keva.Header.origSize)
    fuzzkit::Finding("more bytes than the original size");
  // Done only after a complete decode whose record, if the data ends in
  // one, holds.
  bool Passes = Keva.Result.complete && Keva.Tail.check <= format::RecordCheck::Absent;
  if ((Sfx.ExitStatus == 0) != Passes)
    fuzzkit::Finding("the self-extractor and keva disagree on the outcome");
  if (Sfx.ExitStatus == 0 && Sfx.Output.size() != Keva.Header.origSize)
    fuzzkit::Finding("done with fewer bytes than the original size");
  if (Sfx.Output != Keva.Output) fuzzkit::Finding("the decoders disagree on the bytes");
  if (Keva.Result.complete) JudgeRecords(Keva);
  return 0;
}
