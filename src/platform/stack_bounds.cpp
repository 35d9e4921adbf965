#include "platform/stack_bounds.h"

#include <pthread.h>

#include <cstdint>

namespace zerith {

namespace {

// Kept free below the deepest guarded frame: room for the work one level does
// before the next guard (an operator, a cast, formatting a value).
constexpr uintptr_t STACK_MARGIN = 64 * 1024;

}  // namespace

uintptr_t lowest_usable_stack_address() {
    void* base = nullptr;
#if defined(__APPLE__)
    base = static_cast<char*>(pthread_get_stackaddr_np(pthread_self())) - pthread_get_stacksize_np(pthread_self());
#else
    size_t size = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    pthread_attr_getstack(&attributes, &base, &size);
    pthread_attr_destroy(&attributes);
#endif
    return reinterpret_cast<uintptr_t>(base) + STACK_MARGIN;
}

uintptr_t stack_floor() {
    static thread_local const uintptr_t lowest = lowest_usable_stack_address();
    return lowest;
}

}  // namespace zerith
