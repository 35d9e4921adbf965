/*
 * Holds each thread's lists of freed parser blocks and the slow path for returning a block. The
 * first such return on a thread registers a release at thread exit, which frees every cached block
 * and closes the lists.
 */
#include "engine/parser/block_cache.h"

namespace zerith::detail {

constinit thread_local BlockLists block_lists{};

namespace {

struct BlockListsRelease {
    ~BlockListsRelease() {
        for (auto& list : block_lists.lists) {
            while (list.count > 0) ::operator delete(list.blocks[--list.count]);
        }
        block_lists.armed = false;
        block_lists.closed = true;
    }
};

}  // namespace

void give_block(void* block, size_t block_class) {
    if (!block_lists.armed && !block_lists.closed) {
        static thread_local BlockListsRelease release;
        (void)release;
        block_lists.armed = true;
    }
    auto& list = block_lists.lists[block_class];
    if (block_lists.closed || list.count == CACHED_BLOCKS) return ::operator delete(block);
    list.blocks[list.count++] = block;
}

}  // namespace zerith::detail
