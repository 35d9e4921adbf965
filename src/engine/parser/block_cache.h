// Syntax tree nodes and the rules they keep are made and released by the
// dozen for every source compiled. Each thread keeps a few hundred freed
// blocks of each size for the next allocation of that size, so a cold call
// rarely reaches the general allocator. A block freed on another thread
// than the one that made it simply joins that thread's list.
#pragma once

#include <cstddef>
#include <new>

namespace zerith {

namespace detail {

inline constexpr size_t CACHED_BLOCKS = 256;

// Trivially destructible, so a block released after the thread emptied its
// list (static objects holding trees outlive the main thread's thread-locals
// at exit) still finds it, closed.
struct BlockList {
    void* blocks[CACHED_BLOCKS];
    size_t count;
    bool armed;   // the list's release at thread exit is registered
    bool closed;  // released: later blocks go straight back
};

template <size_t Size>
inline constinit thread_local BlockList block_list{};

template <size_t Size>
struct BlockListRelease {
    ~BlockListRelease() {
        BlockList& list = block_list<Size>;
        while (list.count > 0) ::operator delete(list.blocks[--list.count]);
        list.closed = true;
    }
};

template <size_t Size>
void* take_block() {
    BlockList& list = block_list<Size>;
    return list.count > 0 ? list.blocks[--list.count] : ::operator new(Size);
}

template <size_t Size>
void give_block(void* block) {
    BlockList& list = block_list<Size>;
    if (!list.armed && !list.closed) {
        static thread_local BlockListRelease<Size> release;
        (void)release;
        list.armed = true;
    }
    if (list.closed || list.count == CACHED_BLOCKS) return ::operator delete(block);
    list.blocks[list.count++] = block;
}

}  // namespace detail

// A standard allocator over the per-thread lists, for one object at a time
// (allocate_shared asks for exactly that).
template <class T>
struct CachedAllocator {
    using value_type = T;

    CachedAllocator() = default;
    template <class U>
    CachedAllocator(const CachedAllocator<U>&) {}

    T* allocate(size_t n) {
        if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
        return static_cast<T*>(detail::take_block<sizeof(T)>());
    }
    void deallocate(T* p, size_t n) {
        if (n != 1) return ::operator delete(p);
        detail::give_block<sizeof(T)>(p);
    }
    template <class U>
    bool operator==(const CachedAllocator<U>&) const { return true; }
};

}  // namespace zerith
