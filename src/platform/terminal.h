// ECMA-48 colour sequences and the process's colour policy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zerith::terminal {

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// Whether rendering should colour its output: CLICOLOR_FORCE, NO_COLOR,
// CLICOLOR and whether standard output is a terminal, decided on the first
// call and kept for the life of the process.
bool colour_enabled();

// The text in one SGR sequence and the reset. COLORTERM is read on every call:
// "truecolor" or "24bit" writes the colour as 24-bit, anything else as the
// nearest of the 16 standard colours.
std::string paint(std::string_view text, Rgb colour);
// Bold, with the colour when there is one.
std::string paint_bold(std::string_view text, std::optional<Rgb> colour);

}  // namespace zerith::terminal
