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

    // User-provided, so a value-initialised frame (`Environment{{}, ...}`)
    // leaves its inline slots unwritten instead of zeroing them.
    VariableFrame() {}
    // Binds every slot given, in any order; a name given twice keeps its last value.
    explicit VariableFrame(Slots slots);

    const_iterator begin() const { return slots_.begin(); }
    const_iterator end() const { return slots_.end(); }
    size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }

    // The slot of `name`, or end(): a binary search that stops at the name,
    // comparing the bytes of names of its length only.
    const_iterator find(std::string_view name) const {
        size_t low = 0, high = slots_.size();
        while (low < high) {
            const size_t middle = (low + high) / 2;
            const int order = compare(slots_[middle].first, name);
            if (order == 0) return &slots_[middle];
            if (order < 0) low = middle + 1;
            else high = middle;
        }
        return end();
    }
    // The same, trying slot `hint` first. Names are short, so they are
    // compared in place rather than through a library call.
    const_iterator find(std::string_view name, size_t hint) const {
        if (hint < slots_.size()) {
            const std::string& known = slots_[hint].first;
            size_t i = known.size() == name.size() ? 0 : name.size() + 1;
            while (i < name.size() && known[i] == name[i]) ++i;
            if (i == name.size()) return &slots_[hint];
        }
        return find(name);
    }
    bool contains(std::string_view name) const { return find(name) != end(); }

    // Binds `name`, replacing its value when it is bound already.
    void insert_or_assign(std::string_view name, Value value);
    // Binds `name`, which the caller knows comes after every bound name in
    // the frame's order (a program's declared names): no search, no compare.
    void append(std::string_view name, Value value) { slots_.emplace_back(std::string(name), std::move(value)); }
    void erase(std::string_view name);
    void clear() { slots_.clear(); }

    // The frame's order: by length, then text.
    static int compare(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b);
    }
    static bool before(std::string_view a, std::string_view b) { return compare(a, b) < 0; }

private:
    const Slot* lower_bound(std::string_view name) const;

    Slots slots_;
};

}  // namespace zerith
