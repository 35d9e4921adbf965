/*
 * Measures text in terminal columns, pads it to a width, and draws the horizontal border rows of a
 * box-drawn grid.
 */
#include "cli_style/layout.h"

#include "cli_style/palette.h"
#include "platform/terminal.h"
#include "platform/unicode.h"

namespace zerith {

size_t display_width(std::string_view text) { return unicode::display_width(text); }

std::string pad(std::string_view text, size_t width, bool align_right) {
    size_t used = display_width(text);
    std::string spaces(width > used ? width - used : 0, ' ');
    return align_right ? spaces + std::string(text) : std::string(text) + spaces;
}

std::string render_grid(const std::vector<size_t>& widths, bool colour, BorderChars chars) {
    std::string row(chars.left);
    for (size_t i = 0; i < widths.size(); ++i) {
        if (i > 0) row += chars.middle;
        // Each column gets its width plus two dashes, for the single space that cells add on each
        // side. A width of 5 draws 7 dashes.
        for (size_t n = 0; n < widths[i] + 2; ++n) row += "─";
    }
    row += chars.right;
    return colour ? terminal::paint(row, BORDER_COLOUR) : row;
}

}  // namespace zerith
