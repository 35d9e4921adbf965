/*
 * Implements format(value, pattern), which renders numbers, quantities, dates, times, datetimes
 * and durations as text. The type rule accepts a fixed list of formattable types with a text
 * pattern, and at run time format_value dispatches on the value's kind. Numbers and quantity
 * amounts use a pattern of '#', '0', ',', '.' and '%', split into a prefix, a number part and a
 * suffix. Durations use brace placeholders, and dates and times go to format_date, format_datetime
 * and format_time.
 */
#include "engine/functions/format.h"

#include <algorithm>
#include <charconv>

#include "engine/functions/helpers.h"
#include "platform/unicode.h"

namespace zerith {

namespace {

std::string cannot_format(const Type& t) { return "text() cannot format " + as_str(t) + "."; }

Result<Type> format_result_type(const std::vector<Type>& args, const Call& call) {
    // Only these flat type names pass. Any other type, or a pattern that is not text, fails with
    // the same message naming the first argument's type.
    bool formattable = one_of(as_str(args[0]), {"int", "decimal", "currency", "tonnage", "percent", "date",
                                                "datetime", "time", "duration"});
    if (!formattable || as_str(args[1]) != "text") return std::unexpected(fail(call, cannot_format(args[0])));
    return Type::flat("text");
}

// Number patterns: prefix, number part ("#,##0.00", "0%"), suffix.

struct NumberPattern {
    std::string_view prefix;
    std::string_view number;
    std::string_view suffix;
};

bool is_integer_pattern_char(char c) { return c == '#' || c == ',' || c == '0'; }
bool is_fraction_pattern_char(char c) { return c == '#' || c == '0'; }

// The number part is the first run of '#', ',' and '0', then an optional '.'
// with at least one '#' or '0', then an optional '%'. Nothing in the pattern
// may span a line break.
std::optional<NumberPattern> split_number_pattern(std::string_view pattern) {
    // A pattern containing a newline is rejected as a whole.
    if (pattern.find('\n') != std::string_view::npos) return std::nullopt;
    size_t start = 0;
    while (start < pattern.size() && !is_integer_pattern_char(pattern[start])) ++start;
    if (start == pattern.size()) return std::nullopt;
    size_t end = start;
    while (end < pattern.size() && is_integer_pattern_char(pattern[end])) ++end;
    // The '.' joins the number part only when a '#' or '0' follows it, so in "0.x" the ".x" stays
    // in the suffix.
    if (end + 1 < pattern.size() && pattern[end] == '.' && is_fraction_pattern_char(pattern[end + 1])) {
        end += 1;
        while (end < pattern.size() && is_fraction_pattern_char(pattern[end])) ++end;
    }
    if (end < pattern.size() && pattern[end] == '%') ++end;
    // For "$#,##0.00 each" this yields prefix "$", number "#,##0.00" and suffix " each".
    return NumberPattern{pattern.substr(0, start), pattern.substr(start, end - start), pattern.substr(end)};
}

// A ',' before every digit that is not the first and has a multiple of three
// digits from it to the end.
std::string group_thousands(std::string_view digits) {
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // For 1234567, commas go before indexes 1 and 4 (6 and 3 digits remain), giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

Result<std::string> format_number_text(std::string_view pattern, const Decimal& value) {
    auto invalid = [&] { return fail_with("Invalid number format " + quote_name(pattern) + "."); };
    auto parts = split_number_pattern(pattern);
    if (!parts) return invalid();
    std::string_view number = parts->number;
    bool percent = number.ends_with('%');
    if (percent) number.remove_suffix(1);
    size_t dot = number.find('.');
    // When there is no '.', substr with npos takes the whole number part as the integer pattern.
    std::string integer_pattern(number.substr(0, dot));
    std::string_view fraction_pattern = dot == std::string_view::npos ? std::string_view() : number.substr(dot + 1);
    // A comma anywhere in the integer part turns grouping on. The commas are then dropped, leaving
    // only '#' and '0'.
    bool grouped = integer_pattern.find(',') != std::string::npos;
    std::erase(integer_pattern, ',');
    // A number part such as "," with no integer placeholder left is invalid.
    if (integer_pattern.empty()) return invalid();

    // Each '0' sets a minimum digit and each '#' an optional one. "#,##0.00" needs at least 1
    // integer digit and exactly 2 fraction digits.
    auto min_integer = static_cast<size_t>(std::ranges::count(integer_pattern, '0'));
    auto min_fraction = static_cast<size_t>(std::ranges::count(fraction_pattern, '0'));
    size_t max_fraction = fraction_pattern.size();

    Decimal scaled = value;
    // Percent multiplies by 100 first, so 0.125 with "0.0%" becomes 12.5 and prints 12.5%.
    if (percent) {
        TRY(scaled, decimal_mul(value, Decimal::from_int(100)));
    }
    // The sign is taken before rounding and only the magnitude is formatted, so the '-' goes after
    // the prefix and before the digits.
    bool negative = scaled.negative;
    // A decimal has at most 28 fraction digits; a longer pattern only pads.
    auto places = static_cast<uint32_t>(std::min<size_t>(max_fraction, Decimal::MAX_SCALE));
    // Rounds half away from zero on the magnitude: 2.345 at 2 places gives 2.35.
    TRY(Decimal rounded, decimal_round(decimal_abs(scaled), places, Rounding::HalfAwayFromZero));

    std::string plain = decimal_to_string(rounded);
    size_t point = plain.find('.');
    std::string integer_digits = plain.substr(0, point);
    std::string fraction_digits = point == std::string::npos ? std::string() : plain.substr(point + 1);
    // The fraction is padded or cut to max_fraction, then trailing zeros are trimmed down to
    // min_fraction. So 1.5 prints as 1.5 with "0.0#" and as 1.50 with "0.00".
    fraction_digits.resize(max_fraction, '0');
    // Zero padding happens before grouping, so the padded zeros are grouped too.
    if (integer_digits.size() < min_integer) integer_digits.insert(0, min_integer - integer_digits.size(), '0');
    if (grouped) integer_digits = group_thousands(integer_digits);
    while (fraction_digits.size() > min_fraction && fraction_digits.back() == '0') fraction_digits.pop_back();

    std::string out(parts->prefix);
    if (negative) out += '-';
    out += integer_digits;
    // With no fraction digits left, the '.' is omitted as well; 1234567.891 with "#,##0.00" ends
    // as 1,234,567.89.
    if (!fraction_digits.empty()) out += "." + fraction_digits;
    if (percent) out += '%';
    out += parts->suffix;
    return out;
}

// Duration templates: "{name}" and "{name:0Nd}".

struct DurationField {
    std::string_view name;
    std::optional<std::string_view> width;  // the digits of N
    size_t end;                             // just past the closing brace
};

// Advances over a run of characters that satisfy `accept`; returns the run's end.
template <class Accept>
size_t scan_run(std::string_view text, size_t i, Accept accept) {
    while (i < text.size()) {
        size_t next = i;
        // Decodes one code point at a time, so i only ever lands on a character boundary. A
        // decoding failure ends the run just like a rejected character.
        auto c = unicode::decode_next(text, next);
        if (!c || !accept(*c)) break;
        i = next;
    }
    return i;
}

// A field placeholder starting at text[start] == '{', or nullopt when the braces do not form one.
std::optional<DurationField> match_duration_field(std::string_view text, size_t start) {
    // The name is a non-empty run of word characters after '{'. Then either '}' closes the field,
    // or ':0', one or more digits and 'd}' give a width. For example, "{minutes:02d}" yields name
    // minutes, width "2", and an end just past the brace.
    size_t name_end = scan_run(text, start + 1, unicode::is_word_char);
    if (name_end == start + 1) return std::nullopt;
    std::string_view name = text.substr(start + 1, name_end - start - 1);
    if (text.substr(name_end).starts_with("}")) return DurationField{name, std::nullopt, name_end + 1};
    if (!text.substr(name_end).starts_with(":0")) return std::nullopt;
    size_t digits_start = name_end + 2;
    size_t digits_end = scan_run(text, digits_start, unicode::is_decimal_digit);
    if (digits_end == digits_start || !text.substr(digits_end).starts_with("d}")) return std::nullopt;
    return DurationField{name, text.substr(digits_start, digits_end - digits_start), digits_end + 2};
}

std::optional<int64_t> duration_field_value(const Duration& d, std::string_view name) {
    // Hours, minutes and seconds come from the absolute seconds, negated in unsigned arithmetic so
    // the most negative value does not overflow; months and days keep their sign. For example,
    // 3725 seconds gives hours 1, minutes 2 and seconds 5.
    uint64_t magnitude = d.seconds < 0 ? 0 - static_cast<uint64_t>(d.seconds) : static_cast<uint64_t>(d.seconds);
    if (name == "months") return d.months;
    if (name == "days") return d.days;
    if (name == "hours") return static_cast<int64_t>(magnitude / 3600);
    if (name == "minutes") return static_cast<int64_t>(magnitude % 3600 / 60);
    if (name == "seconds") return static_cast<int64_t>(magnitude % 60);
    return std::nullopt;
}

// Wider padding than this is refused instead of allocating without bound.
constexpr uint64_t MAX_PAD_WIDTH = 65535;

Result<std::string> format_duration_template(std::string_view pattern, const Duration& d) {
    auto invalid = [&] { return fail_with("Invalid duration format " + quote_name(pattern) + "."); };
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        // Any '{' that does not form a field, and every other character, is copied through one
        // byte at a time.
        auto field = pattern[i] == '{' ? match_duration_field(pattern, i) : std::nullopt;
        if (!field) {
            out += pattern[i++];
            continue;
        }
        auto value = duration_field_value(d, field->name);
        // A well-formed placeholder with an unknown name fails the whole format instead of being
        // copied through.
        if (!value) return invalid();
        std::string text = std::to_string(*value);
        if (field->width) {
            uint64_t width = 0;
            // from_chars must consume the whole width and the value must not exceed MAX_PAD_WIDTH;
            // otherwise the pattern is invalid.
            auto [end, ec] = std::from_chars(field->width->data(), field->width->data() + field->width->size(), width);
            if (ec != std::errc() || end != field->width->data() + field->width->size() || width > MAX_PAD_WIDTH)
                return invalid();
            // Zero-pads on the left: with width 2, 5 becomes 05, and a value longer than the width
            // is kept whole.
            if (text.size() < width) text.insert(0, width - text.size(), '0');
        }
        out += text;
        i = field->end;
    }
    return out;
}

Result<std::string> format_value(const Value& value, std::string_view pattern) {
    // Number values are converted to Decimal first; a quantity formats only its amount.
    switch (value.kind()) {
        case ValueKind::Number: return format_number_text(pattern, number_to_decimal(value.as<Number>()));
        case ValueKind::Quantity: return format_number_text(pattern, value.as<Quantity>().amount);
        case ValueKind::Date: return format_date(value.as<Date>(), pattern);
        case ValueKind::DateTime: return format_datetime(value.as<DateTime>(), pattern);
        case ValueKind::Time: return format_time(value.as<Time>(), pattern);
        case ValueKind::Duration: return format_duration_template(pattern, value.as<Duration>());
        default: return fail_with(cannot_format(type_of(value)));
    }
}

Result<Value> format_impl(std::vector<Value>& args) {
    // The pattern's kind is rechecked at run time, and any pattern that is not text fails here.
    if (!args[1].is<std::string>()) return fail_with("text()'s format must be text.");
    TRY(std::string text, format_value(args[0], args[1].as<std::string>()));
    return Value::text(std::move(text));
}

}  // namespace

void register_format(SpecMap& table) {
    register_entries(table, "Formatting", {
        {"format", 2, 2, format_result_type, format_impl,
         {"format(value: number | quantity | date | time | datetime | duration, pattern: text) -> text",
          "The value as text under a pattern: \"#,##0.00\" for numbers, \"%d.%m.%Y\" for dates, \"{hours}:{minutes:02d}\" for durations.",
          "format(1234567.891, \"#,##0.00\")",
          "1,234,567.89  (text)"}},
    });
}

}  // namespace zerith
