// The work meter seen from a column-at-a-time attempt. The attempt charges
// steps and memory in bulk, never less than the element road would; when a
// charge would pass a limit it gives up instead, and the element road, run
// from the same meter reading, stops at exactly its own element. An attempt
// that is not committed puts the meter back as it found it, unless the host
// stopped the call: then the element road's first step fails the same way.
#pragma once

#include <cstdint>

#include "engine/error/work_meter.h"

namespace zerith {

class BulkAttempt {
public:
    BulkAttempt();
    ~BulkAttempt();
    BulkAttempt(const BulkAttempt&) = delete;
    BulkAttempt& operator=(const BulkAttempt&) = delete;

    // False when the charge would pass the step budget or the host asked to stop.
    bool charge_steps(uint64_t steps);
    // False when the bytes would pass the memory budget.
    bool charge_memory(uint64_t bytes);
    // True when the bytes would not pass the memory budget; charges nothing
    // (for collections whose constructor charges them itself).
    bool memory_fits(uint64_t bytes) const;
    // Keeps the charges: the attempt gave the call's result.
    void commit() { committed_ = true; }

private:
    uint64_t steps_;
    uint64_t next_check_;
    uint64_t memory_;
    bool committed_ = false;
};

}  // namespace zerith
