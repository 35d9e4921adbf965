#include <charconv>
#include <cmath>

#include "platform/decimal_wide.h"

namespace zerith {

namespace {

// Digits beyond this many significant ones cannot change a fitted result
// (29 integer digits at most, 28 fraction digits and a guard digit), so they
// only count toward the sticky flag.
constexpr int KEPT_DIGITS = 60;
// Exponents are clamped here; anything beyond is an overflow or a zero anyway.
constexpr int64_t EXPONENT_CLAMP = 1'000'000;

// value = digits * 10^exponent, plus a nonzero amount below one unit of the
// last kept digit when `sticky`.
struct Scanned {
    Wide digits;
    int64_t exponent = 0;
    bool sticky = false;
    bool negative = false;
};

std::unexpected<ExpressionError> invalid(std::string_view what) {
    return fail_with("Invalid decimal: " + std::string(what));
}

Result<Scanned> scan_plain(std::string_view text) {
    if (text.empty()) return invalid("empty");
    Scanned out;
    size_t i = 0;
    if (text[0] == '-' || text[0] == '+') {
        out.negative = text[0] == '-';
        i = 1;
    }
    bool has_digits = false, point = false;
    int significant = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            has_digits = true;
            uint32_t digit = static_cast<uint32_t>(c - '0');
            if (significant < KEPT_DIGITS) {
                wide_mul_small(out.digits, 10);
                out.digits = wide_add(out.digits, wide_from(digit));
                if (point) --out.exponent;
                if (significant > 0 || digit != 0) ++significant;
            } else {
                if (digit != 0) out.sticky = true;
                if (!point) ++out.exponent;
            }
        } else if (c == '.') {
            if (point) return invalid("two decimal points");
            point = true;
        } else if (c == '_') {
            // Digit separators are allowed once a digit has been seen.
            if (!has_digits) return invalid("must start lead with a number");
        } else {
            return invalid("unknown character");
        }
    }
    if (!has_digits) return invalid("no digits found");
    return out;
}

Result<int64_t> scan_exponent(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return invalid("no digits found");
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return invalid("unknown character");
        value = value * 10 + (c - '0');
        if (value > EXPONENT_CLAMP) value = EXPONENT_CLAMP;
    }
    return negative ? -value : value;
}

// Splits off an exponent ("e"/"E") when there is one.
Result<Scanned> scan(std::string_view text, std::optional<int64_t>& exponent) {
    size_t mark = text.find_first_of("eE");
    if (mark == std::string_view::npos) return scan_plain(text);
    TRY(Scanned out, scan_plain(text.substr(0, mark)));
    TRY(int64_t shift, scan_exponent(text.substr(mark + 1)));
    exponent = shift;
    out.exponent += shift;
    return out;
}

Result<Decimal> scanned_to_decimal(Scanned s) {
    bool zero = wide_is_zero(s.digits) && !s.sticky;
    if (s.exponent >= 0) {
        if (zero) return Decimal::from_parts(0, 0, s.negative);
        if (s.sticky || s.exponent > KEPT_DIGITS) return invalid("overflow from too many digits");
        wide_mul_pow10(s.digits, static_cast<unsigned>(s.exponent));
        if (!wide_fits(s.digits, Decimal::MAX_MANTISSA)) return invalid("overflow from too many digits");
        return Decimal::from_parts(wide_low(s.digits), 0, s.negative);
    }
    uint32_t scale = static_cast<uint32_t>(-s.exponent);
    Wide whole = s.digits;
    bool ignored = false;
    wide_div_pow10(whole, scale, ignored);
    if (!wide_fits(whole, Decimal::MAX_MANTISSA)) return invalid("overflow from too many digits");
    auto fitted = decimal_fit(s.digits, scale, s.negative, s.sticky);
    if (!fitted) return invalid("overflow from mantissa after rounding");
    // A written zero keeps its sign ("-0.00"); rounding never makes a negative zero.
    if (zero) fitted->negative = s.negative;
    return fitted;
}

// The common short form ("-12.50": a sign, at most 28 digits, a point) is
// exact as written, so it skips the wide arithmetic. Nullopt for any other text.
std::optional<Decimal> parse_short_plain(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    u128 mantissa = 0;
    uint32_t digits = 0, scale = 0;
    bool point = false;
    for (size_t i = negative; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9' && digits < Decimal::MAX_SCALE) {
            mantissa = mantissa * 10 + static_cast<u128>(c - '0');
            ++digits;
            scale += point;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    return Decimal::from_parts(mantissa, scale, negative);
}

// A float's shortest digits ("-1.2345e-03": at most 17 of them) that land on
// a scale of 0..28 with a mantissa of 96 bits are exact as they stand, which
// the general road would also find, only through wide arithmetic. Nullopt
// for everything else (tiny numbers that round, huge ones).
std::optional<Decimal> short_scientific(std::string_view text) {
    const bool negative = text.front() == '-';
    uint64_t digits = 0;
    int count = 0;
    size_t i = negative;
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] == '.') continue;
        digits = digits * 10 + static_cast<uint64_t>(text[i] - '0');
        ++count;
    }
    if (i == text.size() || count > 19) return std::nullopt;
    int exponent = 0;
    std::from_chars(text.data() + i + 1 + (text[i + 1] == '+'), text.data() + text.size(), exponent);
    const int shift = exponent - (count - 1);
    if (shift < 0) {
        if (-shift > static_cast<int>(Decimal::MAX_SCALE)) return std::nullopt;
        return Decimal::from_parts(digits, static_cast<uint32_t>(-shift), negative);
    }
    u128 mantissa = digits;
    for (int k = 0; k < shift; ++k) {
        mantissa *= 10;
        if (mantissa > Decimal::MAX_MANTISSA) return std::nullopt;
    }
    return Decimal::from_parts(mantissa, 0, negative);
}

// A float with few places ("12.375"), found without formatting it: the
// smallest k for which some integer m has m / 10^k rounding back to the
// float. While |m| < 2^50 the floats rounding to this one span less than a
// quarter of a unit at 10^-k, so that m is the only candidate and the
// shortest text would show exactly its digits. Nullopt otherwise.
std::optional<Decimal> few_places(double value) {
    static constexpr double POWERS[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    static constexpr double LIMIT = 1125899906842624.0;  // 2^50
    static constexpr double ROUNDER = 4503599627370496.0;  // 2^52: adding it leaves no fraction bits
    const double magnitude = std::fabs(value);
    for (uint32_t k = 0; k < std::size(POWERS); ++k) {
        const double scaled = magnitude * POWERS[k];
        if (!(scaled < LIMIT)) return std::nullopt;
        // To the nearest integer, like nearbyint but without a library call.
        const double whole = (scaled + ROUNDER) - ROUNDER;
        // A candidate lies within a quarter of the product (an eighth for the
        // interval, an eighth for the product's rounding): farther, there is
        // none, and the division can be skipped.
        if (std::fabs(scaled - whole) > 0.375) continue;
        if (whole / POWERS[k] == magnitude)
            return Decimal::from_parts(static_cast<uint64_t>(whole), k, std::signbit(value));
    }
    return std::nullopt;
}

}  // namespace

Result<Decimal> decimal_parse(std::string_view text) {
    if (auto plain = parse_short_plain(text)) return *plain;
    std::optional<int64_t> exponent;
    TRY(Scanned s, scan(text, exponent));
    // Exponent notation may drop digits beyond the precision, but may not
    // itself ask for more places than the type has.
    if (exponent && *exponent < -static_cast<int64_t>(Decimal::MAX_SCALE))
        return fail_with("Scale exceeds maximum supported scale");
    return scanned_to_decimal(s);
}

std::string decimal_to_string(const Decimal& d) {
    std::string digits;
    u128 mantissa = d.mantissa();
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(mantissa % 10)));
        mantissa /= 10;
    } while (mantissa);
    while (digits.size() <= d.scale) digits.push_back('0');
    std::string text = d.negative ? "-" : "";
    for (size_t i = digits.size(); i-- > 0;) {
        text.push_back(digits[i]);
        if (i == d.scale && i > 0) text.push_back('.');
    }
    return text;
}

std::string decimal_to_fixed(const Decimal& d, uint32_t places) {
    Decimal rounded = d;
    if (places < d.scale) rounded = *decimal_round(d, places, Rounding::HalfAwayFromZero);
    std::string text = decimal_to_string(rounded);
    if (places > rounded.scale) {
        if (rounded.scale == 0) text.push_back('.');
        text.append(places - rounded.scale, '0');
    }
    return text;
}

Result<Decimal> decimal_from_double(double value) {
    auto refused = [] { return fail_with("Error while converting to Decimal"); };
    if (!std::isfinite(value)) return refused();
    if (auto exact = few_places(value)) return *exact;
    char buffer[64];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (written.ec != std::errc()) return refused();
    if (auto exact = short_scientific(std::string_view(buffer, written.ptr))) return *exact;
    // Unlike text input, a tiny float simply rounds to the available places.
    std::optional<int64_t> exponent;
    auto scanned = scan(std::string_view(buffer, written.ptr), exponent);
    if (!scanned) return refused();
    auto result = scanned_to_decimal(*scanned);
    if (!result) return refused();
    return result;
}

}  // namespace zerith
