// Moving a lane's rows: picking them in a given order (a take) and dealing
// them out to parts (a split). Shared by every lane of Cells and by both forms
// of a decimal lane.
#pragma once

#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "platform/huge_pages.h"

namespace zerith {

// Reads from[rows[i]] in turn. A vector copies such a range into its room in
// one go: no zero fill first and no check of its capacity per row. Nothing is
// fetched ahead: the loads of a gather do not wait on each other, so the
// processor overlaps their misses itself (fetching ahead made a sort's take
// slower).
template <class T>
class Picking {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    Picking(const T* from, const size_t* row) : from_(from), row_(row) {}
    const T& operator*() const { return from_[*row_]; }
    Picking& operator++() {
        ++row_;
        return *this;
    }
    Picking operator++(int) {
        Picking before = *this;
        ++row_;
        return before;
    }
    bool operator==(const Picking& other) const { return row_ == other.row_; }

private:
    const T* from_;
    const size_t* row_;
};

// The rows named, in that order. Out of line, so each lane's loop is compiled
// on its own (inlined into a take, one kept a row number in memory at every step).
template <class T, class A>
[[gnu::noinline]] std::vector<T, A> picked(const std::vector<T, A>& from, std::span<const size_t> rows) {
    std::vector<T, A> out;
    reserve_large(out, rows.size());
    out.insert(out.end(), Picking<T>(from.data(), rows.data()), Picking<T>(from.data(), rows.data() + rows.size()));
    return out;
}

// `from` dealt out to the parts' lanes `lane(p)`, each reserved first: row r
// goes to part part_of[r], part p takes sizes[p] rows.
template <class From, class LaneOf>
void deal(const From& from, std::span<const uint32_t> part_of, std::span<const size_t> sizes, LaneOf lane) {
    for (size_t p = 0; p < sizes.size(); ++p) reserve_large(lane(p), sizes[p]);
    for (size_t row = 0; row < from.size(); ++row) lane(part_of[row]).push_back(from[row]);
}

}  // namespace zerith
