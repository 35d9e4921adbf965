// Syntax tree nodes and the rules they keep are made and released by the
// dozen for every source compiled. Each thread keeps freed blocks of three
// sizes (64, 128 and 256 bytes) for the next allocation that fits, so a cold
// call rarely reaches the general allocator. A block freed on another thread
// than the one that made it simply joins that thread's lists.
#pragma once

#include <cstddef>
#include <new>

namespace zerith {

namespace detail {

inline constexpr size_t BLOCK_CLASSES = 3;
inline constexpr size_t CACHED_BLOCKS = 128;  // of each size

constexpr size_t block_class(size_t size) { return size <= 64 ? 0 : size <= 128 ? 1 : size <= 256 ? 2 : BLOCK_CLASSES; }
constexpr size_t block_size(size_t block_class) { return size_t{64} << block_class; }

// Trivially destructible, so a block released after the thread emptied its
// lists (static objects holding trees outlive the main thread's
// thread-locals at exit) still finds them, closed.
struct BlockLists {
    struct List {
        void* blocks[CACHED_BLOCKS];
        size_t count;
    };
    List lists[BLOCK_CLASSES];
    bool armed;   // the lists' release at thread exit is registered, and has not run
    bool closed;  // released: later blocks go straight back
};
extern constinit thread_local BlockLists block_lists [[gnu::visibility("hidden"), gnu::tls_model("local-dynamic")]];

// A block the quick road could not keep: arms the release of this thread's
// lists when it ends, then keeps the block, or frees it when its list is
// full or the lists are closed.
void give_block(void* block, size_t block_class);

}  // namespace detail

// A standard allocator over the per-thread lists, for one object at a time
// (allocate_shared asks for exactly that).
template <class T>
struct CachedAllocator {
    using value_type = T;
    static constexpr size_t CLASS = detail::block_class(sizeof(T));

    CachedAllocator() = default;
    template <class U>
    CachedAllocator(const CachedAllocator<U>&) {}

    T* allocate(size_t n) {
        if (n != 1 || CLASS == detail::BLOCK_CLASSES) return static_cast<T*>(::operator new(n * sizeof(T)));
        auto& list = detail::block_lists.lists[CLASS];
        if (list.count > 0) return static_cast<T*>(list.blocks[--list.count]);
        return static_cast<T*>(::operator new(detail::block_size(CLASS)));
    }
    void deallocate(T* p, size_t n) {
        if (n != 1 || CLASS == detail::BLOCK_CLASSES) return ::operator delete(p);
        detail::BlockLists& lists = detail::block_lists;
        auto& list = lists.lists[CLASS];
        if (lists.armed && list.count < detail::CACHED_BLOCKS) {
            list.blocks[list.count++] = p;
            return;
        }
        detail::give_block(p, CLASS);
    }
    template <class U>
    bool operator==(const CachedAllocator<U>&) const { return true; }
};

}  // namespace zerith
