// Bounds the recursion of tree walks so no input can exhaust the C++ stack.
#pragma once

#include <cstddef>

#include "engine/error/error.h"

namespace zerith {

inline constexpr std::string_view NESTED_TOO_DEEPLY = "The expression is nested too deeply.";

class NestingGuard {
public:
    NestingGuard() { ++depth_; }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    // Recursion beyond this is refused; parsed nesting stops far earlier, so
    // only long desugared chains (pipelines, postfix casts) get here. A level
    // costs one to two kilobytes of stack, so this stays well inside the
    // smallest thread stacks a host is likely to run us on.
    bool too_deep() const { return depth_ > 400; }

private:
    static inline thread_local size_t depth_ = 0;
};

}  // namespace zerith
