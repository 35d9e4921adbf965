// Pieces the text functions share: character offsets and the size limit on
// texts they build.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/functions/registry.h"

namespace zerith {

// Texts grow by padding, replacing and joining; past this many bytes a call
// fails instead of exhausting memory.
inline constexpr uint64_t TEXT_LIMIT_BYTES = 100'000'000;

inline bool is_text(const Type& t) { return as_str(t) == "text"; }
inline bool is_int(const Type& t) { return as_str(t) == "int"; }
// A check-time failure at the call.
inline std::unexpected<ExpressionError> refuse(const Call& call, std::string_view message) {
    return std::unexpected(fail(call, std::string(message)));
}

// Fails when a text of `bytes` bytes would be over the limit.
Result<void> check_text_size(std::string_view function, uint64_t bytes);

// concat(text, more...) built onto `text` itself: the same pieces, limit and
// failures, but only the added bytes are copied. False, with `text` untouched,
// when the call would be the separator form (a boolean after the text).
Result<bool> concat_onto(std::string& text, const std::vector<Value>& more);

// Byte offset of character `index` (0-based); the text's size when it has fewer.
size_t char_offset(std::string_view text, uint64_t index);

// len, at, concat and split: the functions that also read collections.
void register_text_collections(SpecMap& table);

}  // namespace zerith
