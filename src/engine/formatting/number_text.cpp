// Result text of decimals, complex numbers, quantities and durations.
#include <algorithm>
#include <string>

#include "engine/formatting/format_result.h"

namespace zerith {

namespace {

// Plain notation without trailing fraction zeros: "2.50" -> "2.5", "0.000" -> "0".
std::string drop_fraction_zeros(std::string text) {
    // A text with no point is returned unchanged, so "100" keeps its zeros. Only digits after a
    // point are trimmed. A lone "." ends up empty and is returned as "0".
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text.empty() ? "0" : text;
}

// Moves the point of a plain-notation text two places right, so the product by
// 100 is exact however large the amount (a multiplication could overflow).
std::string times_hundred(std::string_view text, bool zero) {
    // For "-0.1234" with zero false, the sign is "-", whole is "0" and fraction is "1234". Whole
    // becomes "012" and fraction "34", and stripping leading zeros gives "-12.34". A zero amount
    // drops the minus so that -0 shows as "0".
    std::string sign;
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
        if (!zero) sign = "-";
    }
    size_t point = text.find('.');
    std::string whole(text.substr(0, point));
    std::string fraction(point == std::string_view::npos ? "" : text.substr(point + 1));
    // The fraction is padded to at least two digits so there are always two to move: "5" becomes
    // "500" and "0.5" becomes "50".
    fraction.resize(std::max<size_t>(fraction.size(), 2), '0');
    whole += fraction.substr(0, 2);
    fraction.erase(0, 2);
    size_t first = whole.find_first_not_of('0');
    whole = first == std::string::npos ? "0" : whole.substr(first);
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
}

}  // namespace

// A comma goes before each digit whose remaining count, itself included, is a multiple of three.
// In "1234567" (7 digits), commas land before index 1 and index 4, giving "1,234,567". Only a
// leading '-' is set aside as the sign. The part from the point on is copied unchanged.
std::string add_thousands_separators(std::string_view number_text) {
    size_t point = number_text.find('.');
    std::string_view whole = number_text.substr(0, point);
    std::string_view rest = point == std::string_view::npos ? "" : number_text.substr(point);
    std::string out;
    if (!whole.empty() && whole.front() == '-') {
        out += '-';
        whole.remove_prefix(1);
    }
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    out += rest;
    return out;
}

std::string format_decimal(const Decimal& d) {
    // Infinite values skip the text conversion. All others are converted to plain text, trimmed of
    // fraction zeros, then grouped.
    if (d.is_infinite()) return d.negative ? "-∞" : "∞";
    return add_thousands_separators(drop_fraction_zeros(decimal_to_string(d)));
}

std::string format_complex(const Complex& c) {
    // With a zero imaginary part, only the real part is shown. Otherwise the magnitude is
    // formatted from decimal_abs and the sign comes from the negative flag, so the minus is never
    // doubled. Real 0 with imag -2 gives "-2i"; real 3 with imag -4 gives "3-4i".
    if (c.imag.is_zero()) return format_decimal(c.real);
    std::string magnitude = format_decimal(decimal_abs(c.imag));
    const char* sign = c.imag.negative ? "-" : "";
    if (c.real.is_zero()) return sign + magnitude + "i";
    return format_decimal(c.real) + (c.imag.negative ? "-" : "+") + magnitude + "i";
}

std::string format_quantity(const Quantity& q) {
    switch (q.kind) {
        case QuantityKind::Currency: {
            // Currency shows a minus only for a non-zero negative amount, so a negative zero
            // prints "$0.00". It always uses two places: 1234.5 gives "$1,234.50". Tonnage checks
            // the negative flag alone and uses three places: 2 gives "2.000 t".
            bool below_zero = q.amount.negative && !q.amount.is_zero();
            std::string text = below_zero ? "-$" : "$";
            text += add_thousands_separators(decimal_to_fixed(decimal_abs(q.amount), 2));
            return text;
        }
        case QuantityKind::Tonnage: {
            std::string text = q.amount.negative ? "-" : "";
            text += add_thousands_separators(decimal_to_fixed(decimal_abs(q.amount), 3));
            text += " t";
            return text;
        }
        // The amount is multiplied by 100 as text, then trimmed and grouped: 0.075 gives "7.5%".
        case QuantityKind::Percent:
            return add_thousands_separators(
                       drop_fraction_zeros(times_hundred(decimal_to_string(q.amount), q.amount.is_zero()))) +
                   "%";
    }
    return {};
}

// Months split into years and months, and seconds into hours, minutes and seconds, each part
// keeping the sign of its source. Hours use truncating division. Minutes and seconds come from the
// magnitude with the sign put back. For seconds -3725 this gives "-1h -2min -5s". For months -14
// it gives "-1y -2mo". Zero parts are left out, and an all-zero duration prints "0s".
std::string format_duration(const Duration& d) {
    int32_t years = d.months / 12;
    int32_t months = d.months - 12 * years;
    int64_t hours = d.seconds / 3600;
    // Unsigned magnitude: negating the smallest int64 would overflow.
    uint64_t magnitude = d.seconds < 0 ? 0 - static_cast<uint64_t>(d.seconds) : static_cast<uint64_t>(d.seconds);
    int64_t sign = d.seconds < 0 ? -1 : 1;
    int64_t minutes = sign * static_cast<int64_t>((magnitude % 3600) / 60);
    int64_t seconds = sign * static_cast<int64_t>(magnitude % 60);

    struct Part { int64_t amount; const char* unit; };
    const Part parts[] = {{years, "y"}, {months, "mo"}, {d.days, "d"},
                          {hours, "h"}, {minutes, "min"}, {seconds, "s"}};
    std::string out;
    for (const Part& part : parts) {
        if (part.amount == 0) continue;
        if (!out.empty()) out += ' ';
        out += std::to_string(part.amount) + part.unit;
    }
    return out.empty() ? "0s" : out;
}

}  // namespace zerith
