// A stack whose first N entries live in place, for the explicit stacks of
// tree walks: walking or releasing a small tree allocates nothing, and the
// places are left unconstructed until used.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace zerith {

template <class T, size_t N>
class InlineStack {
public:
    InlineStack() = default;
    InlineStack(const InlineStack&) = delete;
    InlineStack& operator=(const InlineStack&) = delete;
    ~InlineStack() {
        while (size_ > 0) pop();
    }

    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    void push(T item) {
        if (size_ < N) new (place(size_)) T(std::move(item));
        else overflow_.push_back(std::move(item));
        ++size_;
    }
    T pop() {
        --size_;
        if (size_ >= N) {
            T item = std::move(overflow_.back());
            overflow_.pop_back();
            return item;
        }
        T* top = place(size_);
        T item = std::move(*top);
        top->~T();
        return item;
    }

private:
    T* place(size_t i) { return std::launder(reinterpret_cast<T*>(places_ + i * sizeof(T))); }

    alignas(T) unsigned char places_[N * sizeof(T)];
    std::vector<T> overflow_;
    size_t size_ = 0;
};

}  // namespace zerith
