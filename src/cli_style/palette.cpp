/*
 * Maps a type's name to the colour its values are painted with, and tells which type names count
 * as numeric. Both look up fixed tables by a linear scan for the exact name. A name found in
 * neither table gets no colour and is not numeric.
 */
#include "cli_style/palette.h"

#include <array>

namespace zerith {

namespace {

constexpr terminal::Rgb NUMBER_COLOUR{125, 207, 255};
constexpr terminal::Rgb TEMPORAL_COLOUR{224, 175, 104};
constexpr terminal::Rgb TEXT_COLOUR{158, 206, 106};
constexpr terminal::Rgb FALSE_COLOUR{247, 118, 142};
constexpr terminal::Rgb TONNAGE_COLOUR{255, 158, 100};
constexpr terminal::Rgb PERCENT_COLOUR{187, 154, 247};

struct TypeColour {
    std::string_view type_name;
    terminal::Rgb colour;
};

constexpr std::array<TypeColour, 14> TYPE_COLOURS{{
    {"int", NUMBER_COLOUR},      {"number", NUMBER_COLOUR},    {"decimal", NUMBER_COLOUR},
    {"complex", NUMBER_COLOUR},  {"container", NUMBER_COLOUR}, {"currency", NUMBER_COLOUR},
    {"date", TEMPORAL_COLOUR},   {"time", TEMPORAL_COLOUR},    {"datetime", TEMPORAL_COLOUR},
    {"duration", TEMPORAL_COLOUR}, {"text", TEXT_COLOUR},      {"char", TEXT_COLOUR},
    {"tonnage", TONNAGE_COLOUR}, {"percent", PERCENT_COLOUR},
}};

// This list is kept apart from the colour table, so tonnage and percent align as numbers while
// keeping colours of their own.
constexpr std::array<std::string_view, 8> NUMERIC_TYPES{
    "int", "number", "decimal", "tonnage", "percent", "complex", "currency", "container",
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool is_numeric(std::string_view type_name) {
    for (auto name : NUMERIC_TYPES) {
        if (name == type_name) return true;
    }
    return false;
}

std::optional<terminal::Rgb> value_color(std::string_view type_name, std::string_view text) {
    // Only the exact text TRUE, after surrounding whitespace is trimmed, takes the text colour.
    // Any other boolean text, such as true in lower case, takes the false colour.
    if (type_name == "boolean") return trimmed(text) == "TRUE" ? TEXT_COLOUR : FALSE_COLOUR;
    for (const auto& entry : TYPE_COLOURS) {
        if (entry.type_name == type_name) return entry.colour;
    }
    return std::nullopt;
}

}  // namespace zerith
