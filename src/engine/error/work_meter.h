// Counts the work of one call: steps (expression nodes evaluated, elements
// pulled from lazy sequences) and the bytes of the collections and texts it
// builds. Polls the host for an interrupt every few thousand steps and
// enforces the budget a host set for the call.
#pragma once

#include <cstddef>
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
// The nesting guard's depth and stack floor (engine/evaluator/nesting_guard.h).
struct NestingState {
    size_t depth = 0;
    uintptr_t lowest = 0;
    bool lowest_known = false;
};
// The meter with the nesting state beside it: every evaluated node touches
// both, and one thread-local costs one look-up where two would cost two.
// Scopes save and restore the meter part only.
struct ThreadState : WorkMeter {
    NestingState nesting;
};
// Named for the part most readers want. Constant-initialised (a read needs
// no initialisation check) and local to the module (found from the module's
// own thread-local block, without a look-up by symbol).
extern constinit thread_local ThreadState meter [[gnu::visibility("hidden"), gnu::tls_model("local-dynamic")]];
// The thread's state, its address kept in a register rather than looked up
// again for each use (the compiler would otherwise repeat the look-up).
inline ThreadState& this_thread() {
    ThreadState* address = &meter;
    asm("" : "+r"(address));
    return *address;
}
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
    detail::WorkMeter& meter_;
    detail::WorkMeter saved_;
};

// Starts the count of the current scope afresh under the scope's budget or
// `own`, limit by limit the tighter, as a scope opened here would; the
// scope's end still brings back the count before it. A call whose own budget
// is known only once its arguments are read uses it instead of opening a
// second scope.
void restart_work(WorkLimits own);

// One unit of work; cheap unless a poll or a budget is due. `m` is the
// thread's meter, for a caller that has looked it up already.
inline Result<void> charge_step(detail::WorkMeter& m) {
    if (++m.steps < m.next_check) return {};
    return detail::checkpoint();
}
inline Result<void> charge_step() { return charge_step(detail::this_thread()); }

// Bytes about to be built; refused when they would pass the memory budget.
Result<void> charge_memory(uint64_t bytes);

}  // namespace zerith
