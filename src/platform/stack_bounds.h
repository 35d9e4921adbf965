// How close the calling thread is to the end of its stack.
#pragma once

namespace zerith {

// True when less than a safety margin of this thread's stack is left below
// the caller, so a recursion must stop here instead of overflowing.
bool stack_is_low();

}  // namespace zerith
