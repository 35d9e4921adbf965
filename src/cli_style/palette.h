// The colours of terminal rendering and which types they go with.
#pragma once

#include <optional>
#include <string_view>

#include "platform/terminal.h"

namespace zerith {

inline constexpr terminal::Rgb BORDER_COLOUR{65, 72, 104};
inline constexpr terminal::Rgb HEADER_COLOUR{122, 162, 247};
inline constexpr terminal::Rgb TYPE_NOTE_COLOUR{86, 95, 137};

// Numeric columns are right-aligned.
bool is_numeric(std::string_view type_name);
// The colour of a value of the named type; booleans go by their text, so a
// column of them can show TRUE and FALSE apart.
std::optional<terminal::Rgb> value_color(std::string_view type_name, std::string_view text);

}  // namespace zerith
