// Bounds the recursion of tree and value walks so no input can exhaust the C++ stack.
#pragma once

#include <cstddef>

#include "engine/error/error.h"
#include "platform/stack_bounds.h"

namespace zerith {

inline constexpr std::string_view NESTED_TOO_DEEPLY = "The expression is nested too deeply.";

class NestingGuard {
public:
    NestingGuard() { ++depth_; }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    // Refused past a fixed depth, and sooner when this thread's stack runs
    // low: a host may run us on a thread with a stack of a few hundred KiB.
    bool too_deep() const { return depth_ > 400 || stack_is_low(); }

private:
    static inline thread_local size_t depth_ = 0;
};

}  // namespace zerith
