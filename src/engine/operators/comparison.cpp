#include "engine/operators/rule_table.h"

namespace zerith {

namespace {

// Quantities compare by amount (both sides share a kind), and an int facing a
// decimal is widened, so numbers compare by value: 1 = 1.0.
Value comparable(const Value& v, const Value& other) {
    if (v.is<Quantity>()) return Value::decimal(v.as<Quantity>().amount);
    if (v.is_int() && other.is_decimal()) return Value::decimal(Decimal::from_int(v.int_value()));
    return v;
}

template <bool (*Test)(const Value&, const Value&)>
Result<Value> comparator(const Value& left, const Value& right) {
    return Value(Test(comparable(left, right), comparable(right, left)));
}

bool equal(const Value& a, const Value& b) { return a == b; }
bool unequal(const Value& a, const Value& b) { return !(a == b); }

// Unordered values (functions, lazy sequences) answer false to every ordering.
template <bool (*Accept)(std::partial_ordering)>
bool ordered(const Value& a, const Value& b) {
    std::partial_ordering order = structural_compare(a, b);
    return order != std::partial_ordering::unordered && Accept(order);
}

bool less(std::partial_ordering o) { return o < 0; }
bool less_or_equal(std::partial_ordering o) { return o <= 0; }
bool greater(std::partial_ordering o) { return o > 0; }
bool greater_or_equal(std::partial_ordering o) { return o >= 0; }

Result<Value> invalid_comparison(const Value&, const Value&) { return fail_with("Invalid comparison operator"); }

}  // namespace

BinaryRule make_comparator(std::string_view op) {
    if (op == "=") return comparator<equal>;
    if (op == "<>") return comparator<unequal>;
    if (op == "<") return comparator<ordered<less>>;
    if (op == "<=") return comparator<ordered<less_or_equal>>;
    if (op == ">") return comparator<ordered<greater>>;
    if (op == ">=") return comparator<ordered<greater_or_equal>>;
    return invalid_comparison;
}

}  // namespace zerith
