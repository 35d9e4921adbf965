#include "engine/bulk/bulk_budget.h"

namespace zerith {

BulkAttempt::BulkAttempt()
    : steps_(detail::meter.steps), next_check_(detail::meter.next_check), memory_(detail::meter.memory) {}

bool BulkAttempt::charge_steps(uint64_t steps) {
    detail::WorkMeter& m = detail::meter;
    if (!m.stopped.empty()) return false;
    if (m.limits.steps && (steps > *m.limits.steps || m.steps > *m.limits.steps - steps)) return false;
    m.steps += steps;
    if (m.steps < m.next_check) return true;
    return detail::checkpoint().has_value();
}

bool BulkAttempt::charge_memory(uint64_t bytes) {
    detail::WorkMeter& m = detail::meter;
    if (!m.stopped.empty()) return false;
    if (m.limits.memory && (bytes > *m.limits.memory || m.memory > *m.limits.memory - bytes)) return false;
    m.memory += bytes;
    return true;
}

bool BulkAttempt::memory_fits(uint64_t bytes) const {
    const detail::WorkMeter& m = detail::meter;
    if (!m.stopped.empty()) return false;
    return !m.limits.memory || (bytes <= *m.limits.memory && m.memory <= *m.limits.memory - bytes);
}

BulkAttempt::~BulkAttempt() {
    if (committed_ || !detail::meter.stopped.empty()) return;
    // The next poll too: one scheduled from the attempt's higher count would
    // leave the element road unpolled for as many steps as the attempt charged.
    detail::meter.steps = steps_;
    detail::meter.next_check = next_check_;
    detail::meter.memory = memory_;
}

}  // namespace zerith
