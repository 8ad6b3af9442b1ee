// The damage campaign: keva's files, damaged in every way that chance
// damages a file (tests/recordfiles.h), through the self-extractor's own
// extraction in memory (fuzz/sfx_in_memory.h) and through keva's decode
// and record check. Every case must either fail, with status 1 and nothing
// put under the recorded name, or rebuild exactly the original: never a
// wrong file that says "done !". Run by hand for a longer campaign, with
// more random overwrites per file and another seed:
//
//   KEVA_DAMAGE_OVERWRITES=330000 KEVA_DAMAGE_SEED=7 out/tests/damage_campaign_test
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "fuzz/sfx_in_memory.h"
#include "keva/decode.h"
#include "keva/header.h"
#include "keva/record.h"
#include "tests/recordfiles.h"

// The in-memory run reports its findings through the sanitizers' channel,
// which this test, built without them, gives standard error instead.
extern "C" void __sanitizer_report_error_summary(const char* Summary) {
  fprintf(stderr, "%s\n", Summary);
}

namespace kevatest {
namespace {

using format::RecordCheck;

// keva's reading of the same bytes: -t's verdict and what -d would write.
bool KevaPasses(const Bytes& Keva, Bytes& Out) {
  FILE* In = fmemopen(const_cast<uint8_t*>(Keva.data()), Keva.size(), "rb");
  char* Buf = nullptr;
  size_t Len = 0;
  FILE* Written = open_memstream(&Buf, &Len);
  keva::ByteReader Reader;
  keva::InitReader(Reader, In);
  keva::ByteWriter Writer;
  keva::InitWriter(Writer, Written);
  keva::Header H;
  bool Passes = false;
  if (keva::ReadHeader(Reader, &H) == keva::HeaderStatus::Ok &&
      keva::Decode(Reader, H, Writer).complete) {
    keva::Flush(Writer);
    RecordCheck C = keva::JudgeTail(Reader, H, Writer.check).check;
    Passes = C == RecordCheck::Good || C == RecordCheck::Newer || C == RecordCheck::Absent;
  }
  fclose(Written);
  fclose(In);
  Out.assign(Buf, Buf + Len);
  free(Buf);
  return Passes;
}

struct Tally {
  int Cases = 0, Caught = 0, Refused = 0, Rebuilt = 0;
};

/// A number from the environment, or Default.
uint32_t Setting(const char* Name, uint32_t Default) {
  const char* Value = getenv(Name);
  return Value ? uint32_t(strtoul(Value, nullptr, 10)) : Default;
}

// Runs the campaign over keva's file for Original and tallies each kind.
void Campaign(const Bytes& Original, uint32_t Seed) {
  Seed += Setting("KEVA_DAMAGE_SEED", 0) * 1000;
  char Template[] = "/tmp/damage_campaign.XXXXXX";
  ASSERT_NE(mkdtemp(Template), nullptr);
  const Bytes Good = KevaWithRecord(Template, Original, "victim.dat");
  std::filesystem::remove(Template);
  ASSERT_GT(Good.size(), size_t(RecordBytes));
  std::map<std::string, Tally> Tallies;
  int Wrong = 0;
  ForEachDamage(Good, Seed, int(Setting("KEVA_DAMAGE_OVERWRITES", 20000)), 600,
                [&](const char* Kind, const Bytes& D) {
                  fuzzkit::SfxRun R = fuzzkit::RunSelfExtractor(D.data(), D.size());
                  Bytes KevaOut;
                  bool KevaOk = KevaPasses(D, KevaOut);
                  Tally& T = Tallies[Kind];
                  ++T.Cases;
                  bool Rebuilt = R.ExitStatus == 0;
                  // A damaged name that names a folder is refused by the system as the
                  // file is created, before anything is written: run-time error 5.
                  bool Refused = R.ExitStatus == 5 && !R.Created;
                  (Rebuilt ? T.Rebuilt : Refused ? T.Refused : T.Caught)++;
                  bool Right = Rebuilt ? R.Renamed && R.Output == Original
                                       : (R.ExitStatus == 1 || Refused) && !R.Renamed;
                  Right = Right && KevaOk == Rebuilt && (!KevaOk || KevaOut == Original);
                  if (!Right && ++Wrong <= 5)
                    ADD_FAILURE() << Kind << ": self-extractor status " << R.ExitStatus
                                  << ", renamed " << R.Renamed << ", " << R.Output.size()
                                  << " bytes; keva " << (KevaOk ? "passes" : "fails");
                });
  EXPECT_EQ(Wrong, 0);
  for (const auto& [Kind, T] : Tallies)
    printf("%-32s %7d cases: %7d caught, %4d refused at the name, %7d rebuilt exactly\n",
           Kind.c_str(), T.Cases, T.Caught, T.Refused, T.Rebuilt);
  // Damage in the stream is caught: the campaign is not one of harmless cases.
  EXPECT_GT(Tallies["bit flip"].Caught, Tallies["bit flip"].Cases / 2);
  EXPECT_EQ(Tallies["bytes appended"].Rebuilt, 600);
}

TEST(DamageCampaign, AnEmptyOriginal) {
  Campaign({}, 1);
}

TEST(DamageCampaign, A150ByteOriginal) {
  Campaign(SampleData(150, 2), 2);
}

/// Size bytes of numbered lines: text that keva packs tightly, so that a
/// file past the first window shift still has few bits to flip.
Bytes NumberedLines(size_t Size) {
  std::string Text;
  for (int Line = 0; Text.size() < Size; ++Line)
    Text += "line " + std::to_string(Line * 7 % 200) + " of the damage campaign\n";
  return Bytes(Text.begin(), Text.begin() + Size);
}

// Past the first window shift (48,801 bytes).
TEST(DamageCampaign, A70KBOriginal) {
  Campaign(NumberedLines(70000), 3);
}

}  // namespace
}  // namespace kevatest
