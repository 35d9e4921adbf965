/*
 * Implements arithmetic on quantities, values that carry a kind such as currency, tonnage or
 * percent next to a decimal amount. Each function checks that its operands hold the expected
 * alternatives, does the decimal work, and passes any quantity result through make_quantity so it
 * stays within the kind's places. Ratios, and percentages applied to plain numbers, come back as
 * plain decimals instead. Failures from the checks or from the decimal helpers are returned as
 * errors through fail_with or TRY.
 */
#include "engine/operators/arithmetic.h"

namespace zerith {

namespace {

const Quantity* quantity_of(const Value& v) { return v.is<Quantity>() ? &v.as<Quantity>() : nullptr; }

// A quantity of any other kind counts as no percentage.
const Quantity* percent_of(const Value& v) {
    const Quantity* q = quantity_of(v);
    return q && q->kind == QuantityKind::Percent ? q : nullptr;
}

// An amount already within the kind's places is what rounding would give.
Result<Value> make_quantity(const Decimal& amount, QuantityKind kind) {
    // Infinite amounts, and amounts with more places than the kind allows, go through
    // Quantity::make, whose failure is returned as is.
    if (amount.scale <= quantity_places(kind) && !amount.is_infinite()) return Value(Quantity{amount, kind});
    TRY(Quantity q, Quantity::make(amount, kind));
    return Value(q);
}

using DecimalOp = Result<Decimal> (*)(const Decimal&, const Decimal&);

// Two quantities of one kind combined into that kind, rounded to its places.
Result<Value> same_kind(const Value& left, const Value& right, DecimalOp op, std::string_view mismatch) {
    const Quantity* a = quantity_of(left);
    const Quantity* b = quantity_of(right);
    if (!a || !b) return fail_with("Expected quantities");
    // Kinds are compared at run time because the same functions are registered for currency,
    // tonnage and percent alike.
    if (a->kind != b->kind) return fail_with(std::string(mismatch));
    TRY(Decimal amount, op(a->amount, b->amount));
    return make_quantity(amount, a->kind);
}

}  // namespace

Result<Value> quantity_add(const Value& left, const Value& right) {
    return same_kind(left, right, decimal_add, "Cannot add quantities with different units");
}

Result<Value> quantity_subtract(const Value& left, const Value& right) {
    return same_kind(left, right, decimal_sub, "Cannot subtract quantities with different units");
}

Result<Value> quantity_scale(const Value& quantity, const Value& number) {
    const Quantity* q = quantity_of(quantity);
    if (!q || !number.is<Number>()) return fail_with("Expected quantity");
    // The number, int or decimal, is converted to a decimal first; the scaled amount keeps the
    // quantity's kind.
    TRY(Decimal amount, decimal_mul(q->amount, number_to_decimal(number.as<Number>())));
    return make_quantity(amount, q->kind);
}

Result<Value> quantity_divide(const Value& quantity, const Value& number) {
    const Quantity* q = quantity_of(quantity);
    if (!q || !number.is<Number>()) return fail_with("Expected quantity");
    Decimal divisor = number_to_decimal(number.as<Number>());
    // Zero is rejected before dividing, so divide_decimals is never called with a zero divisor.
    if (divisor.is_zero()) return fail_with(std::string(DIVIDE_BY_ZERO));
    TRY(Decimal amount, divide_decimals(q->amount, divisor));
    return make_quantity(amount, q->kind);
}

Result<Value> quantity_ratio(const Value& left, const Value& right) {
    const Quantity* a = quantity_of(left);
    const Quantity* b = quantity_of(right);
    if (!a || !b) return fail_with("Expected quantities");
    if (a->kind != b->kind) return fail_with("Cannot compute ratio of quantities with different units");
    if (b->amount.is_zero()) return fail_with(std::string(DIVIDE_BY_ZERO));
    TRY(Decimal ratio, decimal_div(a->amount, b->amount));
    // A ratio of two like quantities has no unit, so the result is a plain decimal and is not
    // rounded to any kind's places.
    return Value::decimal(ratio);
}

Result<Value> percent_apply_number(const Value& number, const Value& percent) {
    const Quantity* p = percent_of(percent);
    // The product is a plain decimal, not a percentage, and is not rounded here.
    if (!number.is<Number>() || !p) return fail_with("Expected a number and a percentage");
    TRY(Decimal product, decimal_mul(number_to_decimal(number.as<Number>()), p->amount));
    return Value::decimal(product);
}

Result<Value> percent_apply_quantity(const Value& quantity, const Value& percent) {
    const Quantity* q = quantity_of(quantity);
    const Quantity* p = percent_of(percent);
    // A percentage on the left is refused here; percent times percent has its own function.
    if (!q || q->kind == QuantityKind::Percent || !p) return fail_with("Expected a quantity and a percentage");
    TRY(Decimal amount, decimal_mul(q->amount, p->amount));
    return make_quantity(amount, q->kind);
}

Result<Value> percent_times_percent(const Value& left, const Value& right) {
    const Quantity* a = percent_of(left);
    const Quantity* b = percent_of(right);
    if (!a || !b) return fail_with("Expected two percentages");
    TRY(Decimal amount, decimal_mul(a->amount, b->amount));
    // The product of two percentages is kept within the percent kind's places.
    return make_quantity(amount, QuantityKind::Percent);
}

// A price per tonne times a tonnage is a price: rounded like any currency.
Result<Value> currency_times_tonnage(const Value& currency, const Value& tonnage) {
    const Quantity* price = quantity_of(currency);
    const Quantity* weight = quantity_of(tonnage);
    if (!price || price->kind != QuantityKind::Currency || !weight || weight->kind != QuantityKind::Tonnage)
        return fail_with("Expected currency and tonnage");
    TRY(Decimal amount, decimal_mul(price->amount, weight->amount));
    return make_quantity(amount, QuantityKind::Currency);
}

}  // namespace zerith
