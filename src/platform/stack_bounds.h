// How close the calling thread is to the end of its stack.
#pragma once

#include <cstdint>

namespace zerith {

// The lowest address a guarded frame of the calling thread may use (a
// safety margin above the end of its stack); zero when the bounds are unknown.
uintptr_t lowest_usable_stack_address();

// True when less than a safety margin of this thread's stack is left below
// the caller, so a recursion must stop here instead of overflowing.
bool stack_is_low();

}  // namespace zerith
