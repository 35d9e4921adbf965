#include "engine/functions/text_index.h"

namespace zerith {

namespace {

// FNV-1a over the bytes, then mixed so the low bits (the slot) depend on all of them.
uint64_t hash_of(std::string_view text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h ^ (h >> 29);
}

}  // namespace

size_t TextIndex::slot_of(uint64_t hash, std::string_view text) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (!slot.used || (slot.hash == hash && slot.text == text)) return i;
    }
}

void TextIndex::grow() {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.size() * 2));
    for (const Slot& slot : old)
        if (slot.used) slots_[slot_of(slot.hash, slot.text)] = slot;
}

std::pair<uint32_t, bool> TextIndex::insert(std::string_view text, uint32_t fresh) {
    const uint64_t hash = hash_of(text);
    Slot& slot = slots_[slot_of(hash, text)];
    if (slot.used) return {slot.number, false};
    slot = Slot{hash, text, fresh, true};
    // At most half full, so a probe meets an empty slot soon.
    if (++used_ * 2 > slots_.size()) grow();
    return {fresh, true};
}

const uint32_t* TextIndex::find(std::string_view text) const {
    const Slot& slot = slots_[slot_of(hash_of(text), text)];
    return slot.used ? &slot.number : nullptr;
}

}  // namespace zerith
