/*
 * Defines each thread's NestingState, initialized at compile time through constinit.
 */
#include "engine/evaluator/nesting_guard.h"

namespace zerith::detail {

constinit thread_local NestingState nesting_state;

}  // namespace zerith::detail
