// The operator implementations the registry routes to, one family per file.
// Each takes its operands in its own declared order and never mutates them.
#pragma once

#include "engine/values/value.h"

namespace zerith {

inline constexpr std::string_view TOO_LARGE = "The result is too large to represent.";
inline constexpr std::string_view DIVIDE_BY_ZERO = "Cannot divide by zero.";

// numeric.cpp
// a / b for a nonzero b, as decimal_div gives it. A whole divisor of 64 bits
// that divides the mantissa, the usual case, needs no wide arithmetic: the
// quotient terminates within the dividend's places, and is that exact value
// with its trailing zeros dropped.
Result<Decimal> divide_decimals(const Decimal& a, const Decimal& b);
Result<Value> numeric_add(const Value& left, const Value& right);
Result<Value> numeric_subtract(const Value& left, const Value& right);
Result<Value> numeric_multiply(const Value& left, const Value& right);
Result<Value> numeric_divide(const Value& left, const Value& right);
Result<Value> numeric_floordiv(const Value& left, const Value& right);
Result<Value> numeric_modulo(const Value& left, const Value& right);
Result<Value> numeric_power(const Value& left, const Value& right);

// quantity.cpp
Result<Value> quantity_add(const Value& left, const Value& right);
Result<Value> quantity_subtract(const Value& left, const Value& right);
Result<Value> quantity_scale(const Value& quantity, const Value& number);
Result<Value> quantity_divide(const Value& quantity, const Value& number);
Result<Value> quantity_ratio(const Value& left, const Value& right);
Result<Value> percent_apply_number(const Value& number, const Value& percent);
Result<Value> percent_apply_quantity(const Value& quantity, const Value& percent);
Result<Value> percent_times_percent(const Value& left, const Value& right);
Result<Value> currency_times_tonnage(const Value& currency, const Value& tonnage);

// complex.cpp
Result<Value> complex_add(const Value& left, const Value& right);
Result<Value> complex_subtract(const Value& left, const Value& right);
Result<Value> complex_multiply(const Value& left, const Value& right);
Result<Value> complex_divide(const Value& left, const Value& right);

// temporal_duration.cpp
Result<Value> duration_add(const Value& left, const Value& right);
Result<Value> duration_subtract(const Value& left, const Value& right);
Result<Value> duration_scale(const Value& duration, const Value& factor);
Result<Value> duration_divide(const Value& duration, const Value& divisor);
Result<Value> duration_divide_by_duration(const Value& left, const Value& right);

// temporal_calendar.cpp
Result<Value> date_add_duration(const Value& date, const Value& duration);
Result<Value> date_subtract_duration(const Value& date, const Value& duration);
Result<Value> date_subtract_date(const Value& left, const Value& right);
Result<Value> date_add_time(const Value& date, const Value& time);
Result<Value> time_add_duration(const Value& time, const Value& duration);
Result<Value> time_subtract_duration(const Value& time, const Value& duration);
Result<Value> time_subtract_time(const Value& left, const Value& right);
Result<Value> datetime_add_duration(const Value& datetime, const Value& duration);
Result<Value> datetime_subtract_duration(const Value& datetime, const Value& duration);
Result<Value> datetime_subtract_datetime(const Value& left, const Value& right);

// unary.cpp
Result<Value> unary_identity(const Value& operand);
Result<Value> int_negate(const Value& operand);
Result<Value> decimal_negate_value(const Value& operand);
Result<Value> int_factorial(const Value& operand);
Result<Value> duration_negate(const Value& operand);
Result<Value> complex_negate(const Value& operand);
Result<Value> quantity_negate(const Value& operand);

}  // namespace zerith
