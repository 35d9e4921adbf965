// An allocator whose vectors grow without writing their new elements, for
// lanes of plain values that are written row by row right after: resize()
// then only moves the end, where std::allocator would first write every
// element as zero (a second pass over a buffer that may be far larger than
// the cache). Elements made with a value are constructed as usual.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace zerith {

template <class T>
struct NoFillAllocator : std::allocator<T> {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "the elements are used before any constructor runs");

    template <class U>
    struct rebind {
        using other = NoFillAllocator<U>;
    };

    NoFillAllocator() = default;
    template <class U>
    NoFillAllocator(const NoFillAllocator<U>&) noexcept {}

    // A new element without a value keeps the bytes it has.
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

}  // namespace zerith
