// ISO 6346 shipping-container numbers, validated when built.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/error/error.h"

namespace zerith {

struct ContainerNumber {
    std::array<char, 3> owner{};   // upper case A..Z
    char category = 'U';           // U, J or Z
    std::array<char, 6> serial{};  // ASCII digits
    uint8_t check_digit = 0;

    // Validates parts and check digit in the documented order.
    static Result<ContainerNumber> make(std::string_view owner, std::string_view category,
                                        std::string_view serial, uint32_t check_digit);
    std::string owner_code() const { return std::string(owner.begin(), owner.end()); }
    std::string serial_number() const { return std::string(serial.begin(), serial.end()); }
    std::string text() const;  // "CSQU3054383"

    bool operator==(const ContainerNumber&) const = default;
    auto operator<=>(const ContainerNumber&) const = default;
};

// Check digit of the ten-character code (owner, category, serial).
Result<uint32_t> container_check_digit(std::string_view code);

}  // namespace zerith
