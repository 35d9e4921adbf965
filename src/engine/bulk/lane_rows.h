// The rows of one lane of a typed vector: a buffer of its own, or a view of
// rows held elsewhere (a window of a table column or an array's lane, read in
// place). Reading never copies. Writing goes through owned(), which first
// copies viewed rows into the own buffer, so nothing ever writes through a
// view into shared cells. A copy of a view is a view of the same rows.
#pragma once

#include <cstddef>

namespace zerith {

template <class Vector>
class LaneRows {
public:
    using T = typename Vector::value_type;

    LaneRows() = default;
    LaneRows(const LaneRows& other) { *this = other; }
    LaneRows(LaneRows&&) noexcept = default;
    LaneRows& operator=(LaneRows&&) noexcept = default;
    LaneRows& operator=(const LaneRows& other) {
        if (this == &other) return *this;
        viewing_ = other.viewing_;
        view_ = other.view_;
        view_size_ = other.view_size_;
        // A view's own buffer holds nothing of it: only owned rows are copied.
        if (viewing_) own_.clear();
        else own_ = other.own_;
        return *this;
    }

    const T* data() const { return viewing_ ? view_ : own_.data(); }
    size_t size() const { return viewing_ ? view_size_ : own_.size(); }
    bool empty() const { return size() == 0; }
    const T& operator[](size_t i) const { return data()[i]; }
    const T& front() const { return data()[0]; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }

    // `count` rows at `rows`, which outlive every read of this view; the own
    // buffer keeps its room for later.
    void view(const T* rows, size_t count) {
        viewing_ = true;
        view_ = rows;
        view_size_ = count;
    }

    // The own buffer, to be written afresh: a view is dropped, not copied.
    Vector& replaced() {
        viewing_ = false;
        return own_;
    }

    // The own buffer, to write: viewed rows are copied into it first.
    Vector& owned() {
        if (viewing_) {
            own_.assign(view_, view_ + view_size_);
            viewing_ = false;
        }
        return own_;
    }

private:
    Vector own_;
    const T* view_ = nullptr;
    size_t view_size_ = 0;
    bool viewing_ = false;
};

}  // namespace zerith
