// Bounds the recursion of tree and value walks so no input can exhaust the C++ stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/error/error.h"
#include "platform/stack_bounds.h"

namespace zerith {

inline constexpr std::string_view NESTED_TOO_DEEPLY = "The expression is nested too deeply.";

namespace detail {
// One thread-local for both, read once per guard: every evaluated node makes one.
struct NestingState {
    size_t depth = 0;
    uintptr_t lowest = 0;
    bool lowest_known = false;
};
extern constinit thread_local NestingState nesting_state [[gnu::visibility("hidden"), gnu::tls_model("local-dynamic")]];
}  // namespace detail

class NestingGuard {
public:
    NestingGuard() : state_(held(detail::nesting_state)) { ++state_.depth; }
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
    // The thread-local's address, kept in a register rather than looked up
    // again for each use (the compiler would otherwise repeat the look-up).
    static detail::NestingState& held(detail::NestingState& state) {
        detail::NestingState* address = &state;
        asm("" : "+r"(address));
        return *address;
    }

    detail::NestingState& state_;
};

}  // namespace zerith
