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

template <class Test>
BinaryFunction comparator(Test test) {
    return [test](const Value& left, const Value& right) -> Result<Value> {
        Value a = comparable(left, right);
        Value b = comparable(right, left);
        return Value(test(a, b));
    };
}

// Unordered values (functions, lazy sequences) answer false to every ordering.
template <class Accept>
BinaryFunction ordering(Accept accept) {
    return comparator([accept](const Value& a, const Value& b) {
        std::partial_ordering order = structural_compare(a, b);
        return order != std::partial_ordering::unordered && accept(order);
    });
}

}  // namespace

BinaryFunction make_comparator(std::string_view op) {
    if (op == "=") return comparator([](const Value& a, const Value& b) { return a == b; });
    if (op == "<>") return comparator([](const Value& a, const Value& b) { return !(a == b); });
    if (op == "<") return ordering([](std::partial_ordering o) { return o < 0; });
    if (op == "<=") return ordering([](std::partial_ordering o) { return o <= 0; });
    if (op == ">") return ordering([](std::partial_ordering o) { return o > 0; });
    if (op == ">=") return ordering([](std::partial_ordering o) { return o >= 0; });
    return [](const Value&, const Value&) -> Result<Value> { return fail_with("Invalid comparison operator"); };
}

}  // namespace zerith
