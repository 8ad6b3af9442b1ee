// The integrity record: its bytes, when the last bytes of KEVA data hold
// one, and which check a damaged one fails.
#include "format/integrity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/formatpage.h"

namespace format {
namespace {

using Bytes = std::vector<uint8_t>;

// The worked example of docs/format.md: hej.txt, "abcabcdefg", its header
// of 16 bytes and coded stream of 10, mode 0644, 1 January 2024. The data
// check's streams are "abcabcde", "fg" and nothing.
constexpr uint32_t HejEnd = 26;
constexpr uint32_t HejData[CheckStreams] = {0x7B909A4F, 0xAD3EF46F, 0};
constexpr uint32_t HejHeaderCrc = 0x55696C39;  // CRC-32C of the 16 header bytes
const RecordFields Hej = {RecordHasMode | RecordHasTime, 0644, 1704067200};

Bytes Build(const RecordFields& Fields, uint32_t End = HejEnd, uint32_t HeaderCrc = HejHeaderCrc,
            const uint32_t* Data = HejData) {
  Bytes R(RecordSize);
  BuildRecord(Fields, End, HeaderCrc, Data, R.data());
  return R;
}

/// JudgeRecord of a record that follows a stream of HejEnd bytes and ends
/// the data, for a decode that consumed End bytes.
RecordCheck Judge(const Bytes& R, uint64_t End = HejEnd, uint32_t HeaderCrc = HejHeaderCrc,
                  const uint32_t* Data = HejData) {
  int32_t At;
  return JudgeRecord(R.data(), RecordSize, HejEnd + RecordSize, End, HeaderCrc, Data, At);
}

/// Where FindRecord sees a record in KEVA data of Total bytes that end in
/// Tail (their last bytes, RecordTail at most): its offset in the data, or -1.
int64_t Found(const Bytes& Tail, uint64_t Total) {
  int32_t At = FindRecord(Tail.data(), int32_t(Tail.size()), Total);
  return At < 0 ? -1 : int64_t(Total - Tail.size() + At);
}

/// The record again with its own CRC made to hold, after a change.
void Reseal(Bytes& R) {
  uint32_t Own = Crc32c(0, R.data(), 44);
  for (int I = 0; I < 4; ++I) R[44 + I] = uint8_t(Own >> (24 - 8 * I));
}

TEST(IntegrityTest, TheWorkedExampleOfTheFormatPage) {
  // Made with python3 (struct and a bitwise CRC-32C), as docs/format.md shows them.
  const Bytes Want = {0x4B, 0x56, 0x52, 0x1A, 0x01, 0x34, 0x03, 0x00, 0x00, 0x00, 0x00, 0x1A, 0x7B,
                      0x90, 0x9A, 0x4F, 0xAD, 0x3E, 0xF4, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x55, 0x69,
                      0x6C, 0x39, 0x00, 0x00, 0x01, 0xA4, 0x00, 0x00, 0x00, 0x00, 0x65, 0x92, 0x00,
                      0x80, 0x00, 0x00, 0x00, 0x1A, 0x6D, 0x48, 0x64, 0xB4, 0x1A, 0x52, 0x56, 0x4B};
  EXPECT_EQ(Build(Hej), Want);
  EXPECT_EQ(Judge(Want, HejEnd), RecordCheck::Good);
  EXPECT_EQ(Found(Want, HejEnd + RecordSize), HejEnd);
  // The data check and the header's CRC are those of the bytes themselves.
  Check Data;
  StartCheck(Data);
  AddToCheck(Data, reinterpret_cast<const uint8_t*>("abcabcdefg"), 10);
  for (int I = 0; I < CheckStreams; ++I) EXPECT_EQ(Data.Crc[I], HejData[I]) << "stream " << I;
  const Bytes Header = {0x4B, 0x56, 0x1A, 0,   0,   0,   0x0A, 0x07,
                        'h',  'e',  'j',  '.', 't', 'x', 't',  2};
  EXPECT_EQ(Crc32c(0, Header.data(), uint32_t(Header.size())), HejHeaderCrc);
}

TEST(IntegrityTest, TheFormatPageShowsTheseBytes) {
  EXPECT_EQ(kevatest::FormatPageExample("## 9."), Build(Hej));
}

TEST(IntegrityTest, FieldsComeBackAsWritten) {
  const uint32_t Data[CheckStreams] = {0xFFFFFFFF, 1, 0x80000000};
  struct Case {
    RecordFields Fields;
    uint32_t End, HeaderCrc;
  };
  const Case Cases[] = {
      {Hej, HejEnd, HejHeaderCrc},
      {{0, 0, 0}, 0xFFFFFFFF, 0},
      {{RecordHasTime, 07777, -1}, 7, 2},                      // before 1970
      {{RecordHasMode | 0xF0, 0104755, INT64_MIN + 1}, 9, 4},  // unknown flags are kept
  };
  for (const Case& C : Cases) {
    Bytes R = Build(C.Fields, C.End, C.HeaderCrc, Data);
    int32_t At;
    EXPECT_EQ(JudgeRecord(R.data(), RecordSize, C.End + uint64_t(RecordSize), C.End, C.HeaderCrc,
                          Data, At),
              RecordCheck::Good)
        << C.End;
    RecordFields Out = ReadRecord(R.data());
    EXPECT_EQ(Out.Flags, C.Fields.Flags) << C.End;
    EXPECT_EQ(Out.Mode, C.Fields.Mode) << C.End;
    EXPECT_EQ(Out.ModTime, C.Fields.ModTime) << C.End;
  }
}

// The record is found from the data's last bytes alone: where the decode
// ended plays no part, so damage that moves it cannot hide the record.
TEST(IntegrityTest, WhereTheLastBytesHoldARecord) {
  // The record stands at byte At of the data, after noise, and noise may follow it.
  const uint32_t At = 3000;
  auto Data = [&](const Bytes& R, int After) {
    Bytes D(At + RecordSize + After);
    for (size_t I = 0; I < D.size(); ++I) D[I] = uint8_t(I * 37 + I / 256 + 11);
    std::copy(R.begin(), R.end(), D.begin() + At);
    return D;
  };
  auto Damaged = [](Bytes R, std::initializer_list<int> Bytes) {
    for (int B : Bytes) R[B] ^= 0x21;
    return R;
  };
  const Bytes Ours = Build(Hej, At);
  struct Case {
    const char* What;
    Bytes Record;
    int After;
    bool Present;
  };
  const Case Cases[] = {
      {"at the end", Ours, 0, true},
      {"a ^Z after it", Ours, 1, true},
      {"the most bytes after it", Ours, RecordSlack, true},
      {"one byte too many after it", Ours, RecordSlack + 1, false},
      {"the first magic and first StreamEnd broken", Damaged(Ours, {0, 9}), 0, true},
      {"bytes 0 to 15 overwritten",
       Damaged(Ours, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), 0, true},
      {"the first magic and StreamEnd broken, then a ^Z", Damaged(Ours, {0, 10}), 1, false},
      {"one mark broken, bytes after it", Damaged(Ours, {49}), 300, true},
      {"the last two marks broken", Damaged(Ours, {42, 50}), 0, false},
      {"the second magic and the first StreamEnd broken", Damaged(Ours, {8, 50}), 0, false},
      {"another file's record: its StreamEnd names another place", Build(Hej, 5000), 0, false},
      {"noise alone", Damaged(Ours, {0, 8, 40, 48}), 0, false},
  };
  for (const Case& C : Cases) {
    Bytes D = Data(C.Record, C.After);
    size_t Len = std::min<size_t>(D.size(), RecordTail);
    Bytes Tail(D.end() - Len, D.end());
    EXPECT_EQ(Found(Tail, D.size()), C.Present ? int64_t(At) : -1) << C.What;
  }
  // Cut short, the record is none.
  Bytes Cut(Ours.begin(), Ours.end() - 1);
  EXPECT_EQ(Found(Cut, At + RecordSize - 1), -1);
  // Data no longer than a record.
  EXPECT_EQ(Found(Bytes(Ours.begin(), Ours.begin() + 10), 10), -1);
}

TEST(IntegrityTest, EverySingleBitFlipInTheRecordIsCaught) {
  Bytes Good = Build(Hej);
  for (int Bit = 0; Bit < RecordSize * 8; ++Bit) {
    Bytes R = Good;
    R[Bit / 8] ^= uint8_t(1 << (Bit % 8));
    // One flip breaks one mark at most: the record is still found, and fails.
    EXPECT_EQ(Found(R, HejEnd + RecordSize), HejEnd) << "bit " << Bit;
    RecordCheck Verdict = Judge(R);
    EXPECT_GT(Verdict, RecordCheck::Absent) << "bit " << Bit;
  }
}

TEST(IntegrityTest, EachCheckNamesWhatFailed) {
  const uint32_t WrongData[CheckStreams] = {HejData[0], HejData[1], 0x100};
  struct Case {
    const char* What;
    int Byte;         ///< flipped in the record, or -1
    uint8_t Version;  ///< written over the version byte, the own CRC then mended; 1 leaves it
    uint64_t End;
    uint32_t HeaderCrc;
    const uint32_t* Data;
    RecordCheck Want;
  };
  const Case Cases[] = {
      {"first magic", 0, 1, HejEnd, HejHeaderCrc, HejData, RecordCheck::Magic},
      {"last byte", 51, 1, HejEnd, HejHeaderCrc, HejData, RecordCheck::Magic},
      {"length", 5, 1, HejEnd, HejHeaderCrc, HejData, RecordCheck::Length},
      {"version", 4, 1, HejEnd, HejHeaderCrc, HejData, RecordCheck::RecordCrc},
      {"flags", 6, 1, HejEnd, HejHeaderCrc, HejData, RecordCheck::RecordCrc},
      {"stream end", 11, 1, HejEnd, HejHeaderCrc, HejData, RecordCheck::RecordCrc},
      {"recorded data check", 21, 1, HejEnd, HejHeaderCrc, HejData, RecordCheck::RecordCrc},
      {"mode", 31, 1, HejEnd, HejHeaderCrc, HejData, RecordCheck::RecordCrc},
      {"own CRC", 45, 1, HejEnd, HejHeaderCrc, HejData, RecordCheck::RecordCrc},
      {"the decode ended early", -1, 1, HejEnd - 3, HejHeaderCrc, HejData, RecordCheck::StreamEnd},
      {"the decode ended late", -1, 1, HejEnd + 2, HejHeaderCrc, HejData, RecordCheck::StreamEnd},
      {"version 0", -1, 0, HejEnd, HejHeaderCrc, HejData, RecordCheck::Version},
      {"header", -1, 1, HejEnd, HejHeaderCrc ^ 4, HejData, RecordCheck::HeaderCrc},
      {"data, stream 2", -1, 1, HejEnd, HejHeaderCrc, WrongData, RecordCheck::DataCheck},
      {"nothing", -1, 1, HejEnd, HejHeaderCrc, HejData, RecordCheck::Good},
      // A later version is not checked past its frame: neither header nor data.
      {"version 2", -1, 2, HejEnd, HejHeaderCrc ^ 4, WrongData, RecordCheck::Newer},
      {"version 255", -1, 255, HejEnd, HejHeaderCrc, HejData, RecordCheck::Newer},
      {"version 2, the decode ended early", -1, 2, HejEnd - 1, HejHeaderCrc, HejData,
       RecordCheck::Newer},
  };
  for (const Case& C : Cases) {
    Bytes R = Build(Hej);
    if (C.Version != 1) {
      R[4] = C.Version;
      Reseal(R);
    }
    if (C.Byte >= 0) R[C.Byte] ^= 0x01;
    EXPECT_EQ(Judge(R, C.End, C.HeaderCrc, C.Data), C.Want) << C.What;
  }
}

// A listing, which makes no decode, tells a record of a later version from
// one of version 1 (which then fails where the decode would be needed), and
// from none.
TEST(IntegrityTest, AListingTellsTheKindOfRecord) {
  Bytes Newer = Build(Hej);
  Newer[4] = 2;
  Reseal(Newer);
  Bytes Broken = Newer;
  Broken[4] = 3;  // the own CRC no longer holds: damage, which a test finds
  struct Case {
    const char* What;
    Bytes Record;
    RecordCheck Want;
  } Cases[] = {
      {"version 1", Build(Hej), RecordCheck::StreamEnd},
      {"version 2", Newer, RecordCheck::Newer},
      {"a damaged version", Broken, RecordCheck::RecordCrc},
      {"another file's record", Build(Hej, 5000), RecordCheck::Absent},
  };
  for (const Case& C : Cases) EXPECT_EQ(Judge(C.Record, NoDecode), C.Want) << C.What;
}

}  // namespace
}  // namespace format
