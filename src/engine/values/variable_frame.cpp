#include "engine/values/variable_frame.h"

#include <algorithm>

namespace zerith {

VariableFrame::VariableFrame(Slots slots) {
    // A few are inserted one by one; many are sorted at once, so a dict of
    // ten thousand variables costs no quadratic shuffling.
    constexpr size_t INSERTED = 8;
    if (slots.size() <= INSERTED) {
        for (Slot& slot : slots) insert_or_assign(slot.first, std::move(slot.second));
        return;
    }
    std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return before(a.first, b.first); });
    slots_.reserve(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        // Of equal names, kept in the order given, the last wins.
        if (i + 1 < slots.size() && slots[i + 1].first == slots[i].first) continue;
        slots_.push_back(std::move(slots[i]));
    }
}

const VariableFrame::Slot* VariableFrame::lower_bound(std::string_view name) const {
    return std::lower_bound(begin(), end(), name,
                            [](const Slot& slot, std::string_view wanted) { return before(slot.first, wanted); });
}

void VariableFrame::insert_or_assign(std::string_view name, Value value) {
    // Names often arrive in order (a program's declared names, new lets).
    if (slots_.empty() || before(slots_[slots_.size() - 1].first, name)) {
        slots_.emplace_back(std::string(name), std::move(value));
        return;
    }
    const size_t at = static_cast<size_t>(lower_bound(name) - begin());
    if (at < slots_.size() && slots_[at].first == name) {
        slots_[at].second = std::move(value);
        return;
    }
    slots_.emplace_back(std::string(name), std::move(value));
    std::rotate(slots_.begin() + at, slots_.end() - 1, slots_.end());
}

void VariableFrame::erase(std::string_view name) {
    const Slot* slot = find(name);
    if (slot == end()) return;
    Slot* gone = slots_.begin() + (slot - begin());
    std::rotate(gone, gone + 1, slots_.end());
    slots_.pop_back();
}

}  // namespace zerith
