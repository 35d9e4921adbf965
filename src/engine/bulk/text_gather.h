// Texts held as one byte buffer with offsets (text r is
// chars[offsets[r], offsets[r + 1])), gathered in the order rows name them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zerith {

struct GatheredTexts {
    std::vector<size_t> offsets;  // rows.size() + 1 of them, the first 0
    std::string chars;
};

GatheredTexts gather_texts(std::span<const size_t> offsets, std::string_view chars, std::span<const size_t> rows);

}  // namespace zerith
