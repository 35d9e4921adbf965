// Conversion of literal tokens into values.
#pragma once

#include "engine/lexer/token.h"
#include "engine/values/value.h"

namespace zerith {

// Converts a literal token (number, hex, date, time, date-time, duration,
// currency, tonnage, percent, imaginary, infinity, char, container code; string
// literals without interpolation too) into its value. Errors carry the token's position.
Result<Value> convert_literal(const Token& token);

}  // namespace zerith
