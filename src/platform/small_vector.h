// A vector that keeps its first N elements inside itself, so a small one
// never touches the heap, and leaves those places unconstructed until used.
// Only what the engine's frames and tree walks need: append, remove the
// last, index, iterate, clear.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace zerith {

template <class T, size_t N>
class SmallVector {
public:
    SmallVector() = default;
    SmallVector(const SmallVector& other) {
        reserve(other.size_);
        for (const T& item : other) push_back(item);
    }
    SmallVector(SmallVector&& other) noexcept { take(std::move(other)); }
    SmallVector& operator=(const SmallVector& other) {
        if (this != &other) {
            SmallVector copy(other);
            clear();
            take(std::move(copy));
        }
        return *this;
    }
    SmallVector& operator=(SmallVector&& other) noexcept {
        if (this != &other) {
            clear();
            take(std::move(other));
        }
        return *this;
    }
    ~SmallVector() { clear(); }

    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

    void reserve(size_t wanted) {
        if (wanted <= capacity_) return;
        T* fresh = std::allocator<T>().allocate(wanted);
        std::uninitialized_move(data_, data_ + size_, fresh);
        std::destroy(data_, data_ + size_);
        release();
        data_ = fresh;
        capacity_ = wanted;
    }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (size_ == capacity_) {
            // The arguments may live in this vector: build the element first.
            T item(std::forward<Args>(args)...);
            reserve(capacity_ * 2);
            return *::new (data_ + size_++) T(std::move(item));
        }
        return *::new (data_ + size_++) T(std::forward<Args>(args)...);
    }
    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    void pop_back() { std::destroy_at(data_ + --size_); }
    // Removes the last element and hands it over (the explicit stacks of tree walks).
    T take_last() {
        T item = std::move(data_[size_ - 1]);
        pop_back();
        return item;
    }

    // Back to empty and inline.
    void clear() {
        std::destroy(data_, data_ + size_);
        size_ = 0;
        release();
        data_ = inline_data();
        capacity_ = N;
    }

private:
    T* inline_data() { return std::launder(reinterpret_cast<T*>(inline_)); }
    bool on_heap() const { return data_ != reinterpret_cast<const T*>(inline_); }
    void release() {
        if (on_heap()) std::allocator<T>().deallocate(data_, capacity_);
    }
    // Takes `other`'s elements into this empty, inline vector.
    void take(SmallVector&& other) {
        if (other.on_heap()) {
            data_ = other.data_;
            capacity_ = other.capacity_;
            size_ = other.size_;
            other.data_ = other.inline_data();
            other.capacity_ = N;
            other.size_ = 0;
            return;
        }
        std::uninitialized_move(other.data_, other.data_ + other.size_, data_);
        size_ = other.size_;
        other.clear();
    }

    alignas(T) unsigned char inline_[N * sizeof(T)];
    T* data_ = inline_data();
    size_t size_ = 0;
    size_t capacity_ = N;
};

}  // namespace zerith
