// Strict reading of the few patterns the language accepts: every pattern
// character must be matched and nothing may be left over.
#include <optional>

#include "platform/civil_time.h"

namespace zerith {
namespace {

// Each item fills its field; a repeated item overwrites the earlier value, and items never seen
// stay empty.
struct ParsedFields {
    std::optional<int32_t> year;
    std::optional<uint32_t> month, day, hour, minute, second;
};

// Reads between min_digits and max_digits ASCII digits at text[i].
std::optional<uint32_t> read_number(std::string_view text, size_t& i, size_t min_digits, size_t max_digits) {
    // Reading stops at max_digits, so "2024" read for a one-or-two-digit field takes "20" and
    // leaves "24" for the pattern's next character.
    uint32_t value = 0;
    size_t count = 0;
    while (count < max_digits && i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        ++i, ++count;
    }
    if (count < min_digits) return std::nullopt;
    return value;
}

std::optional<ParsedFields> parse_fields(std::string_view text, std::string_view pattern) {
    ParsedFields fields;
    size_t i = 0;
    for (size_t p = 0; p < pattern.size(); ++p) {
        // A '%' at the very end of the pattern is matched as a literal character.
        if (pattern[p] != '%' || p + 1 == pattern.size()) {
            if (i >= text.size() || text[i] != pattern[p]) return std::nullopt;
            ++i;
            continue;
        }
        char spec = pattern[++p];
        if (spec == '%') {
            if (i >= text.size() || text[i] != '%') return std::nullopt;
            ++i;
            continue;
        }
        // Years are always four digits; the other fields take one or two.
        auto value = spec == 'Y' ? read_number(text, i, 4, 4) : read_number(text, i, 1, 2);
        if (!value) return std::nullopt;
        switch (spec) {
            case 'Y': fields.year = static_cast<int32_t>(*value); break;
            case 'm': fields.month = value; break;
            case 'd': fields.day = value; break;
            case 'H': fields.hour = value; break;
            case 'M': fields.minute = value; break;
            case 'S': fields.second = value; break;
            // Any other item letter, such as %y, fails the whole parse.
            default: return std::nullopt;
        }
    }
    // Leftover text fails the parse, so "2024-01-05x" does not match "%Y-%m-%d".
    if (i != text.size()) return std::nullopt;
    return fields;
}

std::optional<Date> date_of(const ParsedFields& f) {
    if (!f.year || !f.month || !f.day) return std::nullopt;
    // date_from_ymd checks both range and calendar, so 2023-02-29 gives nullopt.
    return date_from_ymd(*f.year, *f.month, *f.day);
}

std::optional<Time> time_of(const ParsedFields& f) {
    if (!f.hour || !f.minute) return std::nullopt;
    // Seconds are optional, so "%H:%M" reads "9:05" as 09:05:00.
    return time_from_hms(*f.hour, *f.minute, f.second.value_or(0));
}

}  // namespace

std::optional<Date> parse_date(std::string_view text, std::string_view pattern) {
    // Time items in the pattern must still match digits, but their values are not used.
    auto fields = parse_fields(text, pattern);
    return fields ? date_of(*fields) : std::nullopt;
}

std::optional<Time> parse_time(std::string_view text, std::string_view pattern) {
    auto fields = parse_fields(text, pattern);
    return fields ? time_of(*fields) : std::nullopt;
}

// Both a date and a time of day must come out of the one pattern.
std::optional<DateTime> parse_datetime(std::string_view text, std::string_view pattern) {
    auto fields = parse_fields(text, pattern);
    if (!fields) return std::nullopt;
    auto date = date_of(*fields);
    auto time = time_of(*fields);
    if (!date || !time) return std::nullopt;
    return DateTime{*date, *time};
}

}  // namespace zerith
