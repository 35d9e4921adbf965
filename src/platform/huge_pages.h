// Room for a large buffer that is about to be written from start to end. The
// kernel otherwise hands fresh memory over 4 KiB at a time, a fault and a TLB
// entry each; advised huge pages back it 2 MiB at a time, as NumPy does for
// its large arrays.
#pragma once

#include <cstddef>
#include <vector>

namespace zerith {

// Advises the whole 2 MiB pages inside [data, data + bytes), if any.
void advise_huge_pages(const void* data, size_t bytes);

// v.reserve(count), the new room advised.
template <class T, class A>
void reserve_large(std::vector<T, A>& v, size_t count) {
    if (count <= v.capacity()) return;
    v.reserve(count);
    advise_huge_pages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace zerith
