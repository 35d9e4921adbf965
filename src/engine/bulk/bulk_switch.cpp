/*
 * A process-wide flag, read and set with relaxed atomics, switches the column road on or off.
 */
#include "engine/bulk/bulk_switch.h"

#include <atomic>

namespace zerith {

namespace {
std::atomic<bool> enabled{true};
}  // namespace

bool bulk_kernels_enabled() { return enabled.load(std::memory_order_relaxed); }
void set_bulk_kernels_enabled(bool on) { enabled.store(on, std::memory_order_relaxed); }

}  // namespace zerith
