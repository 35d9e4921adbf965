// A stack whose first N entries live in place, for the explicit stacks of
// tree walks: walking or releasing a small tree allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace zerith {

template <class T, size_t N>
class InlineStack {
public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    void push(T item) {
        if (size_ < N) inline_[size_] = std::move(item);
        else overflow_.push_back(std::move(item));
        ++size_;
    }
    T pop() {
        --size_;
        if (size_ < N) return std::move(inline_[size_]);
        T item = std::move(overflow_.back());
        overflow_.pop_back();
        return item;
    }

private:
    std::array<T, N> inline_;  // only the first size_ are set
    std::vector<T> overflow_;
    size_t size_ = 0;
};

}  // namespace zerith
