// Bounds the recursion of tree and value walks so no input can exhaust the C++ stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/error/error.h"
#include "engine/error/work_meter.h"
#include "platform/stack_bounds.h"

namespace zerith {

inline constexpr std::string_view NESTED_TOO_DEEPLY = "The expression is nested too deeply.";

class NestingGuard {
public:
    NestingGuard() : NestingGuard(detail::this_thread()) {}
    // For a caller that has looked up the thread's state already.
    explicit NestingGuard(detail::ThreadState& thread) : state_(thread.nesting) { ++state_.depth; }
    ~NestingGuard() { --state_.depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    // Refused past a fixed depth, and sooner when this thread's stack runs
    // low: a host may run us on a thread with a stack of a few hundred KiB.
    bool too_deep() const {
        if (state_.depth > 400) return true;
        if (!state_.lowest_known) {
            state_.lowest = lowest_usable_stack_address();
            state_.lowest_known = true;
        }
        return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < state_.lowest;
    }

private:
    detail::NestingState& state_;
};

}  // namespace zerith
