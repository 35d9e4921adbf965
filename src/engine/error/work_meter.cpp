/*
 * Counts work steps and memory for each thread against optional budgets, and lets one process-wide
 * poll interrupt the work. WorkScope starts a fresh count under its limits when constructed, and
 * assigns saved_ back to the thread's meter when destroyed; restart_work resets the count inside
 * the current scope. checkpoint and charge_memory fail once a budget is exceeded or the poll
 * reports an interrupt. After that the stop reason sticks, and every later call fails with it
 * until the count is started again.
 */
#include "engine/error/work_meter.h"

#include <algorithm>
#include <atomic>

namespace zerith {

namespace {

// Steps between two interrupt polls: often enough to stop within a
// millisecond or so, rarely enough to cost nothing measurable.
constexpr uint64_t POLL_INTERVAL = 4096;

std::atomic<InterruptPoll> interrupt_poll{nullptr};

std::optional<uint64_t> smaller(std::optional<uint64_t> a, std::optional<uint64_t> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

void schedule_next_check(detail::WorkMeter& m) {
    uint64_t next = m.steps + POLL_INTERVAL;
    // A step budget smaller than the interval moves the check to just past it: with budget 100 and
    // 0 steps, the next check is at 101, not 4096.
    if (m.limits.steps && *m.limits.steps < next) next = *m.limits.steps + 1;
    // With 200 steps already taken under budget 100, next would be 101, so the maximum puts the
    // check at 201 to keep it ahead of the count.
    m.next_check = std::max(next, m.steps + 1);
}

void start_count(detail::WorkMeter& m, const WorkLimits& limits) {
    m.steps = 0;
    m.memory = 0;
    m.stopped = {};
    m.limits = limits;
    schedule_next_check(m);
}

std::unexpected<ExpressionError> stop(detail::WorkMeter& m, std::string_view reason) {
    m.stopped = reason;
    m.next_check = m.steps;  // every later step fails at once
    return fail_with(std::string(reason));
}

}  // namespace

// An unset limit means no limit, so each field takes the set value or the smaller of two: steps
// unset and 500 give 500.
WorkLimits tighter(const WorkLimits& a, const WorkLimits& b) {
    return WorkLimits{smaller(a.steps, b.steps), smaller(a.memory, b.memory)};
}

void set_interrupt_poll(InterruptPoll poll) { interrupt_poll.store(poll); }

WorkScope::WorkScope(WorkLimits limits) : meter_(detail::this_thread()), saved_(meter_) { start_count(meter_, limits); }

// Assigning saved_ back restores the outer count, its limits and its stop state.
WorkScope::~WorkScope() { meter_ = saved_; }

void restart_work(WorkLimits own) {
    detail::WorkMeter& m = detail::this_thread();
    // Most calls bring no budget of their own: the scope's stands.
    start_count(m, own.steps || own.memory ? tighter(own, m.limits) : m.limits);
}

namespace detail {

constinit thread_local ThreadState meter;

Result<void> checkpoint() {
    WorkMeter& m = this_thread();
    // A non-empty stopped holds the reason for an earlier stop, which is repeated here.
    if (!m.stopped.empty()) return fail_with(std::string(m.stopped));
    if (m.limits.steps && m.steps > *m.limits.steps) return stop(m, STEP_BUDGET_EXCEEDED);
    // The poll is read with a relaxed load; a null poll means interrupts are never requested.
    if (InterruptPoll poll = interrupt_poll.load(std::memory_order_relaxed); poll && poll()) return stop(m, INTERRUPTED);
    schedule_next_check(m);
    return {};
}

}  // namespace detail

Result<void> charge_memory(uint64_t bytes) {
    detail::WorkMeter& m = detail::this_thread();
    if (!m.stopped.empty()) return fail_with(std::string(m.stopped));
    // Memory only ever grows within a count; starting a new count is the only thing that resets
    // it.
    m.memory += bytes;
    if (m.limits.memory && m.memory > *m.limits.memory) return stop(m, MEMORY_BUDGET_EXCEEDED);
    return {};
}

}  // namespace zerith
