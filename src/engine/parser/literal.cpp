/*
 * Turns literal tokens into values: convert_literal picks one converter by token kind, and each
 * converter reads the token text and reports a failure at the token's position. Dates and times
 * are tried against fixed patterns. Durations are split into parts whose units fold into months,
 * days and seconds with range checks. Currency, tonnage and percentage go through Quantity::make,
 * and numbers become int64 unless they contain '.', 'e' or 'E'.
 */
#include "engine/parser/literal.h"

#include <limits>

#include "platform/unicode.h"

namespace zerith {

namespace {

std::string quoted(std::string_view text) { return quote_name(text); }

Result<Value> convert_datetime(const Token& token) {
    // The pattern with seconds is tried first, and the first one that parses wins.
    for (std::string_view pattern : {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M"}) {
        if (auto dt = parse_datetime(token.text, pattern)) return Value(*dt);
    }
    return fail_with(quoted(token.text) + " is not a valid datetime.", token.position);
}

Result<Value> convert_date(const Token& token) {
    if (auto d = parse_date(token.text, "%Y-%m-%d")) return Value(*d);
    return fail_with(quoted(token.text) + " is not a valid date.", token.position);
}

Result<Value> convert_time(const Token& token) {
    for (std::string_view pattern : {"%H:%M:%S", "%H:%M"}) {
        if (auto t = parse_time(token.text, pattern)) return Value(*t);
    }
    return fail_with(quoted(token.text) + " is not a valid time.", token.position);
}

// Adds amount * factor to a running total, refusing totals that do not fit.
template <class Total>
bool add_scaled(Total& total, int64_t amount, int64_t factor) {
    int64_t product = 0;
    int64_t sum = 0;
    if (__builtin_mul_overflow(amount, factor, &product) || __builtin_add_overflow(int64_t{total}, product, &sum))
        return false;
    if (sum < std::numeric_limits<Total>::min() || sum > std::numeric_limits<Total>::max()) return false;
    total = static_cast<Total>(sum);
    return true;
}

Result<void> add_duration_part(const Token& token, std::string_view part, Duration& total) {
    std::string_view unit;
    // 'min' is tested first and needs something before it, then 'mo'; otherwise the last character
    // names the unit. '90min' gives 5400 seconds and '2w' gives 14 days.
    if (part.size() > 2 && part.ends_with("min")) {
        unit = "min";
    } else if (part.ends_with("mo")) {
        unit = "mo";
    } else if (!part.empty() && std::string_view("dhswy").find(part.back()) != std::string_view::npos) {
        unit = part.substr(part.size() - 1);
    } else {
        return fail_with("Invalid duration: " + quoted(token.text) + ".", token.position);
    }
    std::string_view amount_text = part.substr(0, part.size() - unit.size());
    auto amount = decimal_parse(amount_text);
    if (!amount) return fail_with("Invalid duration amount: " + quoted(amount_text) + ".", token.position);
    // '1.5h' is refused even though it is a whole number of seconds.
    if (!decimal_is_integer(*amount))
        return fail_with("Durations must currently use whole numbers, such as 30min, 2h, 3d, 4mo, or 1y.",
                         token.position);
    // Totals that overflow their fields are refused rather than wrapped.
    auto whole = decimal_to_int64(*amount);
    bool fits = whole.has_value();
    if (fits) {
        // Hours and minutes fold into seconds, weeks into days, and years into 12 months each; 'y'
        // is the only unit left for the final branch.
        if (unit == "min") fits = add_scaled(total.seconds, *whole, 60);
        else if (unit == "h") fits = add_scaled(total.seconds, *whole, 3600);
        else if (unit == "s") fits = add_scaled(total.seconds, *whole, 1);
        else if (unit == "d") fits = add_scaled(total.days, *whole, 1);
        else if (unit == "w") fits = add_scaled(total.days, *whole, 7);
        else if (unit == "mo") fits = add_scaled(total.months, *whole, 1);
        else fits = add_scaled(total.months, *whole, 12);
    }
    if (!fits) return fail_with(std::string(DECIMAL_OVERFLOW), token.position);
    return {};
}

Result<Value> convert_duration(const Token& token) {
    Duration total;
    std::string_view text = token.text;
    size_t i = 0;
    while (i < text.size()) {
        // Parts are separated by spaces or tabs, and the empty pieces that runs of blanks produce
        // are skipped. '1h 30min' yields 5400 seconds, and a repeated unit adds up, so '1h 1h'
        // gives 7200.
        size_t end = text.find_first_of(" \t", i);
        if (end == std::string_view::npos) end = text.size();
        if (end > i) TRY_VOID(add_duration_part(token, text.substr(i, end - i), total));
        i = end + 1;
    }
    return Value(total);
}

Result<Value> convert_quantity(const Token& token, std::string_view amount_text, QuantityKind kind,
                               std::string_view invalid) {
    auto amount = decimal_parse(amount_text);
    // Percent amounts are stored as fractions: '5%' becomes 0.05.
    if (amount && kind == QuantityKind::Percent) amount = decimal_div(*amount, Decimal::from_int(100));
    if (!amount) return fail_with(std::string(invalid), token.position);
    TRY(Quantity q, Quantity::make(*amount, kind));
    return Value(q);
}

Result<Value> convert_imaginary(const Token& token) {
    std::string_view text = token.text;
    // The trailing suffix character is dropped, and the real part is Decimal{}.
    auto imag = decimal_parse(text.substr(0, text.size() - 1));
    if (!imag) return fail_with("Invalid imaginary literal.", token.position);
    return Value(Complex{Decimal{}, *imag});
}

Result<Value> convert_char(const Token& token) {
    std::string_view text = token.text;
    // Index 1 skips the opening quote.
    size_t i = 1;
    auto first = unicode::decode_next(text, i);
    // A quote in first place means nothing stood between the quotes, as in ''.
    if (!first || *first == '\'') return fail_with("Empty char literal ''.", token.position);
    if (*first != '\\') return Value(Char{*first});
    auto escaped = unicode::decode_next(text, i);
    // The closing quote right after the backslash means nothing was escaped.
    if (!escaped || (*escaped == '\'' && i == text.size()))
        return fail_with("Trailing backslash in a char literal.", token.position);
    // Only the escapes for newline, tab, quote and backslash are recognised; any other escaped
    // character is refused.
    switch (*escaped) {
        case 'n': return Value(Char{U'\n'});
        case 't': return Value(Char{U'\t'});
        case '\'': return Value(Char{U'\''});
        case '\\': return Value(Char{U'\\'});
        default:
            return fail_with("Unknown escape sequence '\\" + unicode::to_utf8(*escaped) + "' in a char literal.",
                             token.position);
    }
}

std::optional<uint32_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

Result<Value> convert_hex(const Token& token) {
    std::string_view digits = std::string_view(token.text).substr(2);
    uint64_t code = 0;
    for (char c : digits) {
        auto d = hex_digit(c);
        // Checking after every digit keeps code at most 2^32 - 1 before the next multiply by 16,
        // so the uint64 accumulator never overflows. An invalid digit fails on the same check.
        code = code * 16 + d.value_or(0);
        if (!d || code > std::numeric_limits<uint32_t>::max()) return fail_with("Invalid hex character.", token.position);
    }
    // The digits start after a two-character prefix; a bare prefix has none and fails here.
    if (digits.empty()) return fail_with("Invalid hex character.", token.position);
    // Surrogates 0xD800 to 0xDFFF and anything above 0x10FFFF are not Unicode scalar values, so
    // they are refused.
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return fail_with(quoted(token.text) + " is not a valid Unicode codepoint.", token.position);
    return Value(Char{static_cast<char32_t>(code)});
}

Result<Value> convert_number(const Token& token) {
    std::string_view text = token.text;
    // Any '.', 'e' or 'E' makes a decimal, so '1e3' never becomes an int.
    if (text.find_first_of(".eE") != std::string_view::npos) {
        auto d = decimal_parse(text);
        if (!d) return fail_with("Invalid decimal literal: " + quoted(text), token.position);
        return Value::decimal(*d);
    }
    int64_t value = 0;
    for (char c : text) {
        // Digits are accumulated with overflow checks, so 9223372036854775807 is accepted and
        // 9223372036854775808 fails.
        if (c < '0' || c > '9' || __builtin_mul_overflow(value, 10, &value) ||
            __builtin_add_overflow(value, c - '0', &value))
            return fail_with("Invalid integer literal: " + quoted(text), token.position);
    }
    // Empty text skips the loop and is refused here.
    if (text.empty()) return fail_with("Invalid integer literal: " + quoted(text), token.position);
    return Value::integer(value);
}

Result<Value> convert_container(const Token& token) {
    std::string code = unicode::to_upper(token.text);
    // After upper-casing, the code needs 11 characters ending in a digit. Characters 0 to 2,
    // character 3, characters 4 to 9 and the digit go to ContainerNumber::make separately, which
    // can still refuse them.
    if (code.size() != 11 || code[10] < '0' || code[10] > '9')
        return fail_with("Invalid container check digit.", token.position);
    std::string_view view = code;
    TRY(ContainerNumber number,
        ContainerNumber::make(view.substr(0, 3), view.substr(3, 1), view.substr(4, 6), code[10] - '0'));
    return Value(number);
}

}  // namespace

Result<Value> convert_literal(const Token& token) {
    std::string_view text = token.text;
    switch (token.kind) {
        case TokenKind::DateTime: return convert_datetime(token);
        case TokenKind::Date: return convert_date(token);
        case TokenKind::Time: return convert_time(token);
        case TokenKind::Duration: return convert_duration(token);
        // Currency text loses its first character, and tonnage and percentage text lose their
        // last, before the amount is parsed.
        case TokenKind::Currency:
            return convert_quantity(token, text.substr(1), QuantityKind::Currency, "Invalid currency amount.");
        case TokenKind::Tonnage:
            return convert_quantity(token, text.substr(0, text.size() - 1), QuantityKind::Tonnage,
                                    "Invalid tonnage amount.");
        case TokenKind::Percent:
            return convert_quantity(token, text.substr(0, text.size() - 1), QuantityKind::Percent,
                                    "Invalid percentage.");
        case TokenKind::Imaginary: return convert_imaginary(token);
        case TokenKind::Infinity: return Value::decimal(Decimal::infinity());
        case TokenKind::Char: return convert_char(token);
        case TokenKind::Hex: return convert_hex(token);
        case TokenKind::Number: return convert_number(token);
        case TokenKind::ContainerCode: return convert_container(token);
        default:
            // String literals are read by the parser; other tokens never reach here.
            return fail_with("Unexpected " + quoted(token.text) + ".", token.position);
    }
}

}  // namespace zerith
