// How close the calling thread is to the end of its stack.
#pragma once

#include <cstdint>

namespace zerith {

// The lowest address a guarded frame of the calling thread may use (a
// safety margin above the end of its stack); zero when the bounds are unknown.
uintptr_t lowest_usable_stack_address();

// lowest_usable_stack_address() of the calling thread, looked up once per
// thread. A recursion whose frame lies below it must stop instead of overflowing.
uintptr_t stack_floor();

}  // namespace zerith
