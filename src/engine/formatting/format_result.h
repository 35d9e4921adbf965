// The plain result text of every value.
#pragma once

#include <string>
#include <string_view>

#include "engine/values/value.h"

namespace zerith {

std::string format_result(const Value& value);

// The pieces the Python value classes also use for their str and repr.
std::string format_decimal(const Decimal& d);             // "1,234.5", "∞", "-0"
std::string format_complex(const Complex& c);             // "3+4i", "-2i", "1.5"
std::string format_duration(const Duration& d);           // "1y 2mo 3d 1h 2min 5s"
std::string format_quantity(const Quantity& q);           // "$1,234.50", "2.000 t", "7.5%"
// "-1234567.891" -> "-1,234,567.891"; fraction digits are never grouped.
std::string add_thousands_separators(std::string_view number_text);

}  // namespace zerith
