// Casts between numbers, quantities and characters.
#include "engine/casts/cast_table.h"

namespace zerith {

namespace {

// The int or decimal a quantity is built from.
Result<Decimal> number_of(const Value& v) {
    // Both int and decimal sources arrive here as a Number payload, which is widened to a Decimal.
    TRY(Number n, expect_payload<Number>(v, "Expected decimal"));
    return number_to_decimal(n);
}

CastFunction to_quantity(QuantityKind kind) {
    return [kind](const Value& v) -> Result<Value> {
        TRY(Decimal amount, number_of(v));
        // If Quantity::make refuses the amount, its error is passed on unchanged.
        TRY(Quantity q, Quantity::make(amount, kind));
        return Value(q);
    };
}

CastFunction amount_of(QuantityKind kind, std::string_view message) {
    return [kind, message](const Value& v) -> Result<Value> {
        TRY(Quantity q, expect_payload<Quantity>(v, message));
        // A quantity of another kind fails with the same message, so the currency-to-decimal cast
        // rejects a tonnage.
        if (q.kind != kind) return fail_with(std::string(message));
        return Value::decimal(q.amount);
    };
}

// The number is read as percentage points: 8 means 8%, held as 0.08.
Result<Value> to_percent(const Value& v) {
    TRY(Decimal points, number_of(v));
    // 8 becomes 0.08 and 12.5 becomes 0.125; if the division fails, its error is passed on.
    TRY(Decimal fraction, decimal_div(points, Decimal::from_int(100)));
    TRY(Quantity q, Quantity::make(fraction, QuantityKind::Percent));
    return Value(q);
}

// A truncated value beyond int64 is an error, not a silent 0.
Result<Value> decimal_to_int(const Value& v) {
    TRY(Decimal d, expect_decimal(v));
    // decimal_to_int64 gives no value when the truncated number does not fit.
    std::optional<int64_t> whole = decimal_to_int64(d);
    if (!whole) return fail_with(std::string(DECIMAL_OVERFLOW));
    return Value::integer(*whole);
}

// Unicode scalar values run from 0 to 0x10FFFF but leave out the surrogate block, so 0x41 passes
// and 0xD800 fails.
bool is_scalar_value(int64_t code) { return code >= 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF); }

Result<Value> int_to_char(const Value& v) {
    TRY(int64_t code, expect_int(v));
    // The message shows the number as given, for example "-1 is not a valid Unicode codepoint."
    if (!is_scalar_value(code)) return fail_with(std::to_string(code) + " is not a valid Unicode codepoint.");
    return Value(Char{static_cast<char32_t>(code)});
}

Result<Value> char_to_int(const Value& v) {
    TRY(Char c, expect_payload<Char>(v, "Expected char"));
    return Value::integer(c.code);
}

Result<Value> unchanged(const Value& v) { return v; }

}  // namespace

void register_number_casts(CastTable& table) {
    register_cast(table, "currency", "decimal", "decimal", amount_of(QuantityKind::Currency, "Expected quantity"));
    register_cast(table, "int", "currency", "currency", to_quantity(QuantityKind::Currency));
    register_cast(table, "decimal", "currency", "currency", to_quantity(QuantityKind::Currency));
    register_cast(table, "tonnage", "decimal", "decimal", amount_of(QuantityKind::Tonnage, "Expected quantity"));
    register_cast(table, "int", "tonnage", "tonnage", to_quantity(QuantityKind::Tonnage));
    register_cast(table, "decimal", "tonnage", "tonnage", to_quantity(QuantityKind::Tonnage));
    register_cast(table, "percent", "decimal", "decimal", amount_of(QuantityKind::Percent, "Expected percent"));
    register_cast(table, "int", "percent", "percent", to_percent);
    register_cast(table, "decimal", "percent", "percent", to_percent);
    // This widening cannot fail, so it needs no helper of its own.
    register_cast(table, "int", "decimal", "decimal", [](const Value& v) -> Result<Value> {
        TRY(int64_t n, expect_int(v));
        return Value::decimal(Decimal::from_int(n));
    });
    register_cast(table, "decimal", "int", "int", decimal_to_int);
    // Identity casts for int and decimal, matching the calendar identities.
    register_cast(table, "int", "int", "int", unchanged);
    register_cast(table, "decimal", "decimal", "decimal", unchanged);
    register_cast(table, "char", "int", "int", char_to_int);
    register_cast(table, "int", "char", "char", int_to_char);
}

}  // namespace zerith
