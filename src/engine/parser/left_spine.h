// The left spine of a chain of binary operators: `a + b + c` parses as
// `(a + b) + c`, so tree walks fold such chains in a loop from the innermost
// operator out instead of recursing down thirty thousand levels. Short chains,
// the usual case, are kept without allocating.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "engine/parser/syntax_tree.h"

namespace zerith {

class LeftSpine {
public:
    explicit LeftSpine(const Node& root) {
        const Node* node = &root;
        while (node->is<BinaryOp>()) {
            if (size_ < inline_.size()) inline_[size_] = node;
            else overflow_.push_back(node);
            ++size_;
            node = node->as<BinaryOp>().left.get();
        }
        leftmost_ = node;
    }

    // The operand under the innermost operator.
    const Node& leftmost() const { return *leftmost_; }
    size_t size() const { return size_; }
    // The i-th operator node in the order they apply: 0 is the innermost.
    const Node& applied(size_t i) const {
        size_t from_root = size_ - 1 - i;
        return from_root < inline_.size() ? *inline_[from_root] : *overflow_[from_root - inline_.size()];
    }

private:
    std::array<const Node*, 8> inline_;  // only the first size_ are set
    std::vector<const Node*> overflow_;
    size_t size_ = 0;
    const Node* leftmost_ = nullptr;
};

}  // namespace zerith
