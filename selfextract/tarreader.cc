#include "selfextract/tarreader.h"

namespace selfextract {

Member Current;

namespace {

constexpr uint32_t TarBlock = 512;
constexpr uint32_t PaxMax = 2 * MemberNameMax + 512;  ///< an extended header's largest data

// Where the ustar header keeps its fields: offset and length.
constexpr int NameAt = 0, NameLen = 100, ModeAt = 100, SizeAt = 124, TimeAt = 136;
constexpr int SumAt = 148, KindAt = 156, TargetAt = 157, MagicAt = 257, PrefixAt = 345;
constexpr int PrefixLen = 155;

enum class Part : uint8_t { Header, Data, Extended, Skipped, Ended };

Part Now;
uint8_t Block[TarBlock];
uint32_t Have;     ///< bytes of Block gathered
uint64_t Left;     ///< bytes of the entry's data still to come
uint32_t Padding;  ///< zero bytes after them, to the block's end
bool ZeroSeen;     ///< one zero block has been read
uint8_t Pax[PaxMax];
uint8_t Given;  ///< what the last extended header gave: the bits below
constexpr uint8_t GivenPath = 1, GivenTarget = 2, GivenSize = 4, GivenTime = 8;

// The octal number in Len bytes at At: blanks before it, a 0 or blank after.
uint64_t Octal(int At, int Len) {
  uint64_t N = 0;
  int I = 0;
  while (I < Len && Block[At + I] == ' ') ++I;
  int First = I;
  for (; I < Len && Block[At + I] >= '0' && Block[At + I] <= '7'; ++I)
    N = N * 8 + (Block[At + I] - '0');
  if (I == First || (I < Len && Block[At + I] != 0 && Block[At + I] != ' ')) TarDamaged();
  return N;
}

// Appends the Len bytes at From, up to a 0, to the name at To[*Used].
void Gather(char* To, int& Used, const uint8_t* From, int Len) {
  for (int I = 0; I < Len && From[I]; ++I) To[Used++] = static_cast<char>(From[I]);
  To[Used] = 0;
}

// Copies the value of Len bytes into To, 0-ended; one too long or holding a 0 is damage.
void TakeValue(char* To, const uint8_t* From, uint32_t Len) {
  if (Len >= MemberNameMax) BeyondLimit();
  for (uint32_t I = 0; I < Len; ++I)
    if (!(To[I] = static_cast<char>(From[I]))) TarDamaged();
  To[Len] = 0;
}

// The decimal number at P, up to the first byte that is no digit; a
// leading '-' makes it negative.
int64_t Decimal(const uint8_t*& P, const uint8_t* End) {
  bool Minus = P < End && *P == '-';
  P += Minus;
  int64_t N = 0;
  while (P < End && unsigned(*P - '0') < 10u) N = N * 10 + (*P++ - '0');
  return Minus ? -N : N;
}

bool Is(const uint8_t* Key, const uint8_t* Eq, const char* Word) {
  while (Key < Eq && *Word && *Key == static_cast<uint8_t>(*Word)) ++Key, ++Word;
  return Key == Eq && !*Word;
}

// The records "LEN KEY=VALUE\n" of an extended header of Len bytes.
void ReadExtended(uint32_t Len) {
  for (const uint8_t *P = Pax, *End = Pax + Len; P < End;) {
    const uint8_t* Start = P;
    int64_t Size = Decimal(P, End);
    const uint8_t* Next = Start + Size;
    if (Size <= 0 || Next > End || Next[-1] != '\n' || *P++ != ' ') TarDamaged();
    const uint8_t* Eq = P;
    while (Eq < Next && *Eq != '=') ++Eq;
    if (Eq == Next) TarDamaged();
    const uint8_t* Value = Eq + 1;
    uint32_t ValueLen = static_cast<uint32_t>(Next - 1 - Value);
    if (Is(P, Eq, "path")) {
      TakeValue(Current.Name, Value, ValueLen);
      Given |= GivenPath;
    } else if (Is(P, Eq, "linkpath")) {
      TakeValue(Current.Target, Value, ValueLen);
      Given |= GivenTarget;
    } else if (Is(P, Eq, "size")) {
      Current.Size = static_cast<uint64_t>(Decimal(Value, Next));
      Given |= GivenSize;
    } else if (Is(P, Eq, "mtime")) {
      Current.Time = Decimal(Value, Next);
      Given |= GivenTime;
    }
    P = Next;
  }
}

// The entry's data and padding are through.
void EndEntry() {
  if (Now == Part::Data) EndMember();
  if (Now == Part::Extended) {
    Given = 0;
    ReadExtended(static_cast<uint32_t>(Current.Size));
  }
  Now = Part::Header;
}

// A header block is complete: the end, an extended header, or a member.
void ReadHeader() {
  bool Zero = true;
  uint32_t Sum = 0;
  for (uint32_t I = 0; I < TarBlock; ++I) {
    Zero &= Block[I] == 0;
    Sum += I - SumAt < 8 ? ' ' : Block[I];
  }
  if (Zero) {
    if (ZeroSeen) Now = Part::Ended;
    ZeroSeen = true;
    return;
  }
  constexpr char Magic[] =
      "ustar\0"
      "00";
  for (int I = 0; I < 8; ++I)
    if (Block[MagicAt + I] != static_cast<uint8_t>(Magic[I])) TarDamaged();
  if (ZeroSeen || Octal(SumAt, 8) != Sum) TarDamaged();
  uint8_t Kind = Block[KindAt];
  bool Extended = Kind == 'x' || Kind == 'g';
  if (Extended || !(Given & GivenSize)) Current.Size = Octal(SizeAt, 12);
  Left = Current.Size;
  Padding = static_cast<uint32_t>(-Left % TarBlock);
  if (Extended) {
    if (Left > PaxMax) BeyondLimit();
    Now = Kind == 'x' ? Part::Extended : Part::Skipped;
    if (!Left) EndEntry();
    return;
  }
  if ((Kind != '0' && Left) || (Kind != '0' && Kind != '5' && Kind != '2')) TarDamaged();
  Current.Kind = Kind;
  Current.Mode = static_cast<uint32_t>(Octal(ModeAt, 8));
  if (!(Given & GivenTime)) Current.Time = static_cast<int64_t>(Octal(TimeAt, 12));
  int Used = 0;
  if (!(Given & GivenPath)) {
    Gather(Current.Name, Used, Block + PrefixAt, PrefixLen);
    if (Used) Current.Name[Used++] = '/';
    Gather(Current.Name, Used, Block + NameAt, NameLen);
  }
  Used = 0;
  if (!(Given & GivenTarget)) Gather(Current.Target, Used, Block + TargetAt, NameLen);
  Given = 0;
  Now = Part::Data;
  BeginMember();
  if (!Left) EndEntry();
}

}  // namespace

void TakeTar(const uint8_t* From, uint32_t Count) {
  while (Count) {
    uint32_t Take = Count;
    if (Now == Part::Ended) {
      if (*From) TarDamaged();
      Take = 1;
    } else if (Now == Part::Header) {
      if (Take > TarBlock - Have) Take = TarBlock - Have;
      __builtin_memcpy(Block + Have, From, Take);
      Have += Take;
      if (Have == TarBlock) {
        Have = 0;
        ReadHeader();
      }
    } else {
      if (Left) {
        if (Take > Left) Take = static_cast<uint32_t>(Left);
        if (Now == Part::Data) MemberBytes(From, Take);
        if (Now == Part::Extended) __builtin_memcpy(Pax + (Current.Size - Left), From, Take);
        Left -= Take;
      } else {
        if (Take > Padding) Take = Padding;
        Padding -= Take;
      }
      if (!Left && !Padding) EndEntry();
    }
    From += Take;
    Count -= Take;
  }
}

bool TarComplete() {
  return Now == Part::Ended;
}

}  // namespace selfextract
