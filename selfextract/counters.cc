#include "selfextract/counters.h"

namespace selfextract {

int64_t Remaining = 0;
uint32_t OrigSize = 0;
uint32_t Written = 0;
uint8_t MinLen = 0;

}  // namespace selfextract
