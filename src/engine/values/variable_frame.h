// The variables a run sees: named slots kept in the frame itself, so a call
// with a handful of variables builds no hash map and allocates nothing (names
// up to 15 bytes stay inside their string). Slots are ordered by name length,
// then text, so a read is a binary search that mostly compares lengths.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/values/value.h"
#include "platform/small_vector.h"

namespace zerith {

using VariableMap = std::unordered_map<std::string, Value>;

class VariableFrame {
public:
    using Slot = std::pair<std::string, Value>;
    using Slots = SmallVector<Slot, 4>;
    using const_iterator = const Slot*;

    VariableFrame() = default;
    // Binds every slot given, in any order; a name given twice keeps its last value.
    explicit VariableFrame(Slots slots);

    const_iterator begin() const { return slots_.begin(); }
    const_iterator end() const { return slots_.end(); }
    size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }

    // The slot of `name`, or end().
    const_iterator find(std::string_view name) const {
        const Slot* slot = lower_bound(name);
        return slot != end() && std::string_view(slot->first) == name ? slot : end();
    }
    bool contains(std::string_view name) const { return find(name) != end(); }

    // Binds `name`, replacing its value when it is bound already.
    void insert_or_assign(std::string_view name, Value value);
    void erase(std::string_view name);
    void clear() { slots_.clear(); }

    // The frame's order: by length, then text.
    static bool before(std::string_view a, std::string_view b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }

private:
    const Slot* lower_bound(std::string_view name) const;

    Slots slots_;
};

}  // namespace zerith
