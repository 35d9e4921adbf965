// Measuring, padding and border rows of the box-drawn grid.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zerith {

// Terminal columns, so wide characters and emoji line up.
size_t display_width(std::string_view text);
// Spaces up to the width (on the left when right-aligned); never truncates.
std::string pad(std::string_view text, size_t width, bool align_right);

struct BorderChars {
    std::string_view left;
    std::string_view middle;
    std::string_view right;
};

inline constexpr BorderChars TOP_BORDER{"╭", "┬", "╮"};
inline constexpr BorderChars SEPARATOR_BORDER{"├", "┼", "┤"};
inline constexpr BorderChars BOTTOM_BORDER{"╰", "┴", "╯"};

std::string render_grid(const std::vector<size_t>& widths, bool colour, BorderChars chars);

}  // namespace zerith
