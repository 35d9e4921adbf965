/*
 * Computes ISO 6346 check digits and builds container numbers from their parts. make upper-cases
 * the owner and category, validates each part in turn, then recomputes the check digit over the
 * ten characters and accepts the number only when it matches. container_check_digit also works
 * alone, taking letters in either case.
 */
#include "engine/values/container.h"

#include <algorithm>

#include "platform/unicode.h"

namespace zerith {

namespace {

bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// ISO 6346 letter values: A = 10 upward, skipping multiples of 11.
uint32_t letter_value(char upper) {
    static constexpr uint32_t VALUES[26] = {10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24,
                                            25, 26, 27, 28, 29, 30, 31, 32, 34, 35, 36, 37, 38};
    // upper must be an ASCII capital; anything else indexes outside the table.
    return VALUES[upper - 'A'];
}

}  // namespace

Result<uint32_t> container_check_digit(std::string_view code) {
    uint64_t sum = 0;
    size_t i = 0;
    for (uint32_t position = 0; i < code.size(); ++position) {
        size_t start = i;
        auto c = unicode::decode_next(code, i);
        // A byte that does not decode is reported as that one raw byte.
        if (!c) return fail_with("Invalid character in container code: " + std::string(code.substr(start, 1)));
        uint32_t value = 0;
        if (*c >= '0' && *c <= '9') {
            value = *c - '0';
        } else if (*c >= 'a' && *c <= 'z') {
            value = letter_value(static_cast<char>(*c - 'a' + 'A'));
        } else if (*c >= 'A' && *c <= 'Z') {
            value = letter_value(static_cast<char>(*c));
        } else {
            // Decoded characters other than ASCII letters and digits are rejected whole,
            // re-encoded for the message.
            return fail_with("Invalid character in container code: " + unicode::to_utf8(*c));
        }
        // Weights grow as powers of two; only the sum modulo 11 matters, and
        // keeping the weight reduced stops long codes from overflowing.
        uint64_t weight = 1;
        // Since 2^10 leaves 1 modulo 11, 2^(position mod 10) gives the same remainder as
        // 2^position, so the result is unchanged. Example: "05" sums 0*1 + 5*2 = 10.
        for (uint32_t k = 0; k < position % 10; ++k) weight *= 2;
        sum = (sum + value * weight) % 11;
    }
    // A remainder of 10 maps to check digit 0, as it does for "05".
    return sum % 11 == 10 ? 0 : static_cast<uint32_t>(sum % 11);
}

Result<ContainerNumber> ContainerNumber::make(std::string_view owner, std::string_view category,
                                              std::string_view serial, uint32_t check_digit) {
    // Upper-casing comes first, so lower-case owner and category letters are accepted; the serial
    // is left as given.
    std::string owner_upper = unicode::to_upper(owner);
    std::string category_upper = unicode::to_upper(category);
    // The length is tested after upper-casing, and all_of also rejects any non-ASCII letter.
    if (owner_upper.size() != 3 || !std::ranges::all_of(owner_upper, is_ascii_upper))
        return fail_with("A container owner code must contain exactly three letters.");
    if (category_upper != "U" && category_upper != "J" && category_upper != "Z")
        return fail_with("A container equipment category must be U, J, or Z.");
    if (serial.size() != 6 || !std::ranges::all_of(serial, is_ascii_digit))
        return fail_with("A container serial number must contain exactly six digits.");
    // Checked before the digit is computed, so an out-of-range digit fails even when the other
    // parts are valid.
    if (check_digit > 9) return fail_with("A container check digit must be a single digit.");
    TRY(uint32_t expected, container_check_digit(owner_upper + category_upper + std::string(serial)));
    if (expected != check_digit)
        return fail_with("Invalid container check digit: expected " + std::to_string(expected) + ", got " +
                         std::to_string(check_digit) + ".");
    ContainerNumber number;
    std::ranges::copy(owner_upper, number.owner.begin());
    number.category = category_upper[0];
    std::ranges::copy(serial, number.serial.begin());
    number.check_digit = static_cast<uint8_t>(check_digit);
    return number;
}

std::string ContainerNumber::text() const {
    return owner_code() + category + serial_number() + static_cast<char>('0' + check_digit);
}

}  // namespace zerith
