// Distinct texts numbered for groupby and lookup: open addressing over a
// power-of-two table, the bytes hashed inline and compared only on an equal
// hash. The texts are views: their bytes must outlive the index.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace zerith {

class TextIndex {
public:
    // The number of `text`, given `fresh` first when it is new; and whether it was.
    std::pair<uint32_t, bool> insert(std::string_view text, uint32_t fresh);
    // The number of `text`, or nullptr.
    const uint32_t* find(std::string_view text) const;

private:
    struct Slot {
        uint64_t hash = 0;
        std::string_view text;
        uint32_t number = 0;
        bool used = false;
    };

    size_t slot_of(uint64_t hash, std::string_view text) const;
    void grow();

    std::vector<Slot> slots_ = std::vector<Slot>(16);
    size_t used_ = 0;
};

}  // namespace zerith
