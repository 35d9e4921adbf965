// Texts held as one byte buffer with offsets (text r is
// chars[offsets[r], offsets[r + 1])), gathered in the order rows name them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zerith {

// Written into `to_offsets` (rows.size() + 1 of them, the first 0) and
// `to_chars`, both empty before.
void gather_texts(std::span<const size_t> offsets, std::string_view chars, std::span<const size_t> rows,
                  std::vector<size_t>& to_offsets, std::string& to_chars);

}  // namespace zerith
