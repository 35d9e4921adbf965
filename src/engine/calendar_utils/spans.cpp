#include "engine/calendar_utils/spans.h"

namespace zerith {

int64_t whole_seconds_between(DateTime from, DateTime to) {
    // Years 1..9999 keep every span far inside int64.
    int64_t seconds = (int64_t{to.date.days} - from.date.days) * 86400 + int64_t{to.time.seconds} - from.time.seconds;
    int64_t nanos = int64_t{to.time.nanos} - from.time.nanos;
    // The fraction pulls a whole-second count one step toward zero.
    if (seconds > 0 && nanos < 0) --seconds;
    if (seconds < 0 && nanos > 0) ++seconds;
    return seconds;
}

}  // namespace zerith
