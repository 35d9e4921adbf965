// Counts the work of one call: steps (expression nodes evaluated, elements
// pulled from lazy sequences) and the bytes of the collections and texts it
// builds. Polls the host for an interrupt every few thousand steps and
// enforces the budget a host set for the call.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/error/error.h"

namespace zerith {

inline constexpr std::string_view STEP_BUDGET_EXCEEDED = "The calculation exceeded its step budget.";
inline constexpr std::string_view MEMORY_BUDGET_EXCEEDED = "The calculation exceeded its memory budget.";
inline constexpr std::string_view INTERRUPTED = "The calculation was interrupted.";

struct WorkLimits {
    std::optional<uint64_t> steps;
    std::optional<uint64_t> memory;  // bytes
};

// The tighter of two budgets, limit by limit.
WorkLimits tighter(const WorkLimits& a, const WorkLimits& b);

// Asked every few thousand steps whether the host wants the calculation
// stopped (true: stop). The host reports its own reason for stopping.
using InterruptPoll = bool (*)();
void set_interrupt_poll(InterruptPoll poll);

namespace detail {
struct WorkMeter {
    uint64_t steps = 0;
    uint64_t next_check = 0;  // the step count at which the slow path runs
    uint64_t memory = 0;
    WorkLimits limits;
    std::string_view stopped;  // once stopped, every later step fails the same way
};
// Every evaluated node reads it, so it is constant-initialised (a read needs
// no initialisation check) and local to the module (found from the module's
// own thread-local block, without a look-up by symbol).
extern constinit thread_local WorkMeter meter [[gnu::visibility("hidden"), gnu::tls_model("local-dynamic")]];
Result<void> checkpoint();
}  // namespace detail

// Starts a fresh count under the given budget for this thread; the previous
// count and budget come back when the scope ends.
class WorkScope {
public:
    explicit WorkScope(WorkLimits limits);
    ~WorkScope();
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

private:
    detail::WorkMeter saved_;
};

// Starts the count of the current scope afresh under `limits`, as a scope
// opened here would; the scope's end still brings back the count before it.
// A call whose budget is known only once its arguments are read uses it
// instead of opening a second scope.
void restart_work(WorkLimits limits);

// One unit of work; cheap unless a poll or a budget is due.
inline Result<void> charge_step() {
    detail::WorkMeter& m = detail::meter;  // one look-up of the thread's meter
    if (++m.steps < m.next_check) return {};
    return detail::checkpoint();
}

// Bytes about to be built; refused when they would pass the memory budget.
Result<void> charge_memory(uint64_t bytes);

}  // namespace zerith
