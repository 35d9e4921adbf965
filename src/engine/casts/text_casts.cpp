// Casts to text (the value's result text) and the parsers that read text back.
#include <algorithm>
#include <initializer_list>

#include "engine/casts/cast_table.h"
#include "engine/formatting/format_result.h"
#include "platform/unicode.h"

namespace zerith {

namespace {

// Leading and trailing Unicode white space removed.
std::string_view trim_whitespace(std::string_view text) {
    // begin starts past the end and end at zero, so a text that is empty or all white space gives
    // begin >= end and returns an empty view.
    size_t begin = text.size(), end = 0, i = 0;
    while (i < text.size()) {
        size_t at = i;
        std::optional<char32_t> c = unicode::decode_next(text, i);
        // The undecodable byte and everything after it are kept, so the text is trimmed only at
        // the front.
        if (!c) {  // not UTF-8 from here on: keep the rest as it is
            begin = std::min(begin, at);
            end = text.size();
            break;
        }
        // Only non-space characters move end, which drops trailing white space: "  ab " gives
        // begin 2 and end 4, which is "ab".
        if (unicode::is_whitespace(*c)) continue;
        begin = std::min(begin, at);
        end = i;
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

// Errors quote the text as given, before trimming.
ExpressionError invalid(std::string_view text, std::string_view what) {
    return ExpressionError{quote_name(text) + " is not a valid " + std::string(what) + ".", std::nullopt};
}

// Optional sign, then ASCII digits only, within int64 (so -9223372036854775808 fits).
std::optional<int64_t> parse_int(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A sign with no digits after it, or an empty text, is rejected.
    if (text.empty()) return std::nullopt;
    // A negative number may reach 2^63 in magnitude, and a positive one only 2^63 - 1.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    for (char c : text) {
        // Spaces, separators and a decimal point are all refused, so "1.0" is not an integer.
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // This checks magnitude * 10 + digit <= limit without overflowing. With magnitude
        // 922337203685477580 on the positive side, the digit 7 passes and the digit 8 fails.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // Unsigned negation wraps and converts back, so a magnitude of 2^63 becomes the smallest
    // int64.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

Result<Value> text_to_decimal(const Value& v) {
    TRY(std::string text, expect_payload<std::string>(v, "Expected text"));
    auto parsed = decimal_parse(trim_whitespace(text));
    // Whatever error decimal_parse reports is replaced by the same message the other text parsers
    // use.
    if (!parsed) return std::unexpected(invalid(text, "decimal number"));
    return Value::decimal(*parsed);
}

Result<Value> text_to_int(const Value& v) {
    TRY(std::string text, expect_payload<std::string>(v, "Expected text"));
    std::optional<int64_t> parsed = parse_int(trim_whitespace(text));
    if (!parsed) return std::unexpected(invalid(text, "integer"));
    return Value::integer(*parsed);
}

Result<Value> text_to_boolean(const Value& v) {
    TRY(std::string text, expect_payload<std::string>(v, "Expected text"));
    // Case is ignored after trimming, so " TRUE " gives true.
    std::string lowered = unicode::to_lower(trim_whitespace(text));
    if (lowered == "true") return Value(true);
    if (lowered == "false") return Value(false);
    return fail_with(quote_name(text) + " is not a valid boolean (use 'true' or 'false').");
}

Result<Value> text_to_date(const Value& v) {
    TRY(std::string text, expect_payload<std::string>(v, "Expected text"));
    // Only year-month-day with dashes is read.
    std::optional<Date> parsed = parse_date(trim_whitespace(text), "%Y-%m-%d");
    if (!parsed) return std::unexpected(invalid(text, "date"));
    return Value(*parsed);
}

Result<Value> text_to_datetime(const Value& v) {
    TRY(std::string text, expect_payload<std::string>(v, "Expected text"));
    std::string_view trimmed = trim_whitespace(text);
    // The date and time may be separated by 'T' or by a space; the patterns are tried in order and
    // the first match wins.
    for (std::string_view pattern : {"%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M:%S"})
        if (std::optional<DateTime> parsed = parse_datetime(trimmed, pattern)) return Value(*parsed);
    return std::unexpected(invalid(text, "datetime"));
}

Result<Value> text_to_time(const Value& v) {
    TRY(std::string text, expect_payload<std::string>(v, "Expected text"));
    std::string_view trimmed = trim_whitespace(text);
    // Seconds are optional, so "09:30" matches the second pattern.
    for (std::string_view pattern : {"%H:%M:%S", "%H:%M"})
        if (std::optional<Time> parsed = parse_time(trimmed, pattern)) return Value(*parsed);
    return std::unexpected(invalid(text, "time"));
}

// No trimming: a space is a character like any other.
Result<Value> text_to_char(const Value& v) {
    TRY(std::string text, expect_payload<std::string>(v, "Expected text"));
    // Counting all characters catches both an empty text and one with several characters: "ab"
    // reports "has 2".
    size_t count = unicode::count_chars(text);
    size_t i = 0;
    std::optional<char32_t> only = unicode::decode_next(text, i);
    // only is also empty when the first bytes do not decode.
    if (count != 1 || !only) {
        return fail_with(quote_name(text) + " is not a single character (has " + std::to_string(count) + ").");
    }
    return Value(Char{*only});
}

// Text is built by format_result, the same function that produces a value's result text.
Result<Value> to_text(const Value& v) { return Value::text(format_result(v)); }

}  // namespace

void register_text_casts(CastTable& table) {
    // text is in this list as well, so a text cast to text goes through format_result.
    for (std::string_view source : {"int", "decimal", "boolean", "date", "datetime", "time", "duration", "currency",
                                    "tonnage", "percent", "complex", "blank", "char", "text"})
        register_cast(table, source, "text", "text", to_text);
    register_cast(table, "text", "decimal", "decimal", text_to_decimal);
    register_cast(table, "text", "int", "int", text_to_int);
    register_cast(table, "text", "boolean", "boolean", text_to_boolean);
    register_cast(table, "text", "date", "date", text_to_date);
    register_cast(table, "text", "datetime", "datetime", text_to_datetime);
    register_cast(table, "text", "time", "time", text_to_time);
    register_cast(table, "text", "char", "char", text_to_char);
}

}  // namespace zerith
