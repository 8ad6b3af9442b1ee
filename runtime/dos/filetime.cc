#include "runtime/dos/filetime.h"

namespace dos {
namespace {

constexpr int64_t First = 315532800;  // 1980-01-01 00:00:00 UTC
constexpr int64_t Past = 4354819200;  // 2108-01-01 00:00:00 UTC
constexpr uint32_t DaySeconds = 86400;
constexpr uint8_t MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// 2100 is the one year of the range that is a multiple of 4 and no leap year.
bool IsLeap(uint32_t Year) {
  return Year % 4 == 0 && Year != 2100;
}

}  // namespace

bool DosTimeOf(int64_t Time, uint16_t& Date, uint16_t& Clock) {
  if (Time < First || Time >= Past) return false;
  uint32_t Since = static_cast<uint32_t>(Time - First);
  uint32_t Days = Since / DaySeconds, Seconds = Since % DaySeconds;
  Clock = static_cast<uint16_t>(Seconds / 3600 << 11 | Seconds / 60 % 60 << 5 | Seconds % 60 / 2);
  uint32_t Year = 1980;
  for (uint32_t Length; Days >= (Length = IsLeap(Year) ? 366 : 365); ++Year) Days -= Length;
  uint32_t Month = 0;
  for (;; ++Month) {
    uint32_t Length = MonthDays[Month] + (Month == 1 && IsLeap(Year) ? 1 : 0);
    if (Days < Length) break;
    Days -= Length;
  }
  Date = static_cast<uint16_t>((Year - 1980) << 9 | (Month + 1) << 5 | (Days + 1));
  return true;
}

}  // namespace dos
