#include "engine/values/variable_frame.h"

#include <algorithm>

namespace zerith {

VariableFrame::VariableFrame(const VariableMap& variables) {
    slots_.reserve(variables.size());
    for (const auto& [name, value] : variables) slots_.emplace_back(name, value);
    std::sort(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) { return before(a.first, b.first); });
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
    std::rotate(slots_.begin() + (slot - begin()), slots_.begin() + (slot - begin()) + 1, slots_.end());
    slots_.pop_back();
}

}  // namespace zerith
