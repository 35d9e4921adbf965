/*
 * Builds SGR escape sequences around text, and decides once per process whether colour should be
 * used. wrap always emits the escape and the reset; paint and paint_bold do not consult
 * colour_enabled. The colour part is either a 24-bit triple or the parameter of the nearest of
 * sixteen standard colours, by squared RGB distance.
 */
#include "platform/terminal.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

namespace zerith::terminal {

namespace {

constexpr std::string_view ESCAPE = "\x1b[";
constexpr std::string_view RESET = "\x1b[0m";

struct StandardColour {
    int parameter;
    Rgb rgb;
};

// In tie-breaking order: the first of two equally near colours wins.
constexpr std::array<StandardColour, 16> STANDARD_COLOURS{{
    {30, {0, 0, 0}},       {31, {205, 0, 0}},     {32, {0, 205, 0}},     {33, {205, 205, 0}},
    {34, {0, 0, 238}},     {35, {205, 0, 205}},   {36, {0, 205, 205}},   {37, {229, 229, 229}},
    {90, {127, 127, 127}}, {91, {255, 0, 0}},     {92, {0, 255, 0}},     {93, {255, 255, 0}},
    {94, {92, 92, 255}},   {95, {255, 0, 255}},   {96, {0, 255, 255}},   {97, {255, 255, 255}},
}};

bool env_is(const char* name, std::string_view expected) {
    const char* value = std::getenv(name);
    return value && expected == value;
}

bool decide_colour() {
    // CLICOLOR_FORCE set to anything but "0" wins over NO_COLOR. NO_COLOR disables colour whenever
    // it is set, even when empty. Only after both come CLICOLOR=0 and the terminal test.
    if (const char* force = std::getenv("CLICOLOR_FORCE"); force && std::string_view(force) != "0") return true;
    if (std::getenv("NO_COLOR")) return false;
    if (env_is("CLICOLOR", "0")) return false;
    return isatty(STDOUT_FILENO) == 1;
}

int distance(Rgb a, Rgb b) {
    auto square = [](int d) { return d * d; };
    return square(a.red - b.red) + square(a.green - b.green) + square(a.blue - b.blue);
}

int nearest_standard(Rgb colour) {
    const StandardColour* best = &STANDARD_COLOURS[0];
    for (const auto& candidate : STANDARD_COLOURS) {
        // By squared distance, Rgb{200, 10, 10} is 225 from parameter 31's red and 3225 from 91's,
        // so it becomes 31.
        if (distance(colour, candidate.rgb) < distance(colour, best->rgb)) best = &candidate;
    }
    return best->parameter;
}

void append_foreground(std::string& out, Rgb colour) {
    // Read every time: the depth follows the environment, unlike the on/off policy.
    if (env_is("COLORTERM", "truecolor") || env_is("COLORTERM", "24bit")) {
        out += "38;2;" + std::to_string(colour.red) + ";" + std::to_string(colour.green) + ";" +
               std::to_string(colour.blue);
    } else {
        out += std::to_string(nearest_standard(colour));
    }
}

std::string wrap(std::string_view text, bool bold, std::optional<Rgb> colour) {
    std::string out(ESCAPE);
    if (bold) out += "1";
    if (colour) {
        // The separator only goes between bold and a colour: paint_bold without a colour gives
        // ESC[1m, while paint gives, for example, ESC[31m.
        if (bold) out += ";";
        append_foreground(out, *colour);
    }
    out += "m";
    out += text;
    out += RESET;
    return out;
}

}  // namespace

bool colour_enabled() {
    static const bool ENABLED = decide_colour();
    return ENABLED;
}

std::string paint(std::string_view text, Rgb colour) { return wrap(text, false, colour); }

std::string paint_bold(std::string_view text, std::optional<Rgb> colour) { return wrap(text, true, colour); }

}  // namespace zerith::terminal
