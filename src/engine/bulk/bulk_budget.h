// The work meter seen from a column-at-a-time attempt. The attempt charges
// steps and memory in bulk, never less than the element road would; when a
// charge would pass a limit it gives up instead, and the element road, run
// from the same meter reading, stops at exactly its own element.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/error/work_meter.h"

namespace zerith {

class BulkAttempt {
public:
    BulkAttempt();
    BulkAttempt(const BulkAttempt&) = delete;
    BulkAttempt& operator=(const BulkAttempt&) = delete;

    // False when the charge would pass the step budget or the host asked to
    // stop (then `stopped()` holds the reason).
    bool charge_steps(uint64_t steps);
    // False when the bytes would pass the memory budget.
    bool charge_memory(uint64_t bytes);
    // True when the bytes would not pass the memory budget; charges nothing
    // (for collections whose constructor charges them itself).
    bool memory_fits(uint64_t bytes) const;
    // The meter as it was before the attempt, for the element road to start from.
    void roll_back();
    const std::optional<ExpressionError>& stopped() const { return stopped_; }

private:
    uint64_t steps_;
    uint64_t memory_;
    std::optional<ExpressionError> stopped_;
};

}  // namespace zerith
