// The whole operator vocabulary of the registry. Arrays, matrices and columns
// are not here: their operators are lifted from these on demand.
#include <span>

#include "engine/operators/arithmetic.h"
#include "engine/operators/rule_table.h"

namespace zerith {

namespace {

// One row of the binary vocabulary. A "number" on either side stands for both int and decimal, so
// the row is registered for every pair. An empty result asks numeric_result for the type of each
// pair, e.g. int + int is int while int + decimal is decimal.
struct BinaryEntry {
    std::string_view op;
    std::string_view left;
    std::string_view right;
    std::string_view result;  // empty: numeric_result
    Result<Value> (*func)(const Value&, const Value&);
    // When set, the mirrored order is also answered, and func is called with the operands put
    // back, so func always sees them in the row's order.
    bool commutative;
};

// Rows are registered in order, and a later row for the same operator and keyword pair replaces an
// earlier one. "/" and "**" on numbers are fixed to decimal, so they never yield an int, even for
// two ints. Where both orders exist without commutativity, such as complex minus number and number
// minus complex, each order has its own row and the function sees the operands as written.
constexpr BinaryEntry BINARY_ENTRIES[] = {
    {"+", "number", "number", "", numeric_add, false},
    {"-", "number", "number", "", numeric_subtract, false},
    {"*", "number", "number", "", numeric_multiply, false},
    {"/", "number", "number", "decimal", numeric_divide, false},
    {"//", "number", "number", "", numeric_floordiv, false},
    {"%", "number", "number", "", numeric_modulo, false},
    {"**", "number", "number", "decimal", numeric_power, false},
    {"+", "duration", "duration", "duration", duration_add, false},
    {"-", "duration", "duration", "duration", duration_subtract, false},
    {"*", "duration", "int", "duration", duration_scale, true},
    {"/", "duration", "int", "duration", duration_divide, false},
    {"/", "duration", "duration", "decimal", duration_divide_by_duration, false},
    {"+", "date", "duration", "date", date_add_duration, true},
    {"-", "date", "duration", "date", date_subtract_duration, false},
    {"+", "datetime", "duration", "datetime", datetime_add_duration, true},
    {"-", "datetime", "duration", "datetime", datetime_subtract_duration, false},
    {"+", "time", "duration", "time", time_add_duration, true},
    {"-", "time", "duration", "time", time_subtract_duration, false},
    {"-", "date", "date", "duration", date_subtract_date, false},
    {"-", "datetime", "datetime", "duration", datetime_subtract_datetime, false},
    {"-", "time", "time", "duration", time_subtract_time, false},
    {"+", "date", "time", "datetime", date_add_time, false},
    {"+", "currency", "currency", "currency", quantity_add, false},
    {"-", "currency", "currency", "currency", quantity_subtract, false},
    {"*", "currency", "number", "currency", quantity_scale, true},
    {"/", "currency", "number", "currency", quantity_divide, false},
    {"/", "currency", "currency", "decimal", quantity_ratio, false},
    {"+", "tonnage", "tonnage", "tonnage", quantity_add, false},
    {"-", "tonnage", "tonnage", "tonnage", quantity_subtract, false},
    {"*", "tonnage", "number", "tonnage", quantity_scale, true},
    {"/", "tonnage", "number", "tonnage", quantity_divide, false},
    {"/", "tonnage", "tonnage", "decimal", quantity_ratio, false},
    {"*", "currency", "tonnage", "currency", currency_times_tonnage, true},
    {"+", "percent", "percent", "percent", quantity_add, false},
    {"-", "percent", "percent", "percent", quantity_subtract, false},
    {"*", "percent", "percent", "percent", percent_times_percent, false},
    {"*", "currency", "percent", "currency", percent_apply_quantity, true},
    {"*", "tonnage", "percent", "tonnage", percent_apply_quantity, true},
    {"*", "number", "percent", "decimal", percent_apply_number, true},
    {"/", "percent", "number", "percent", quantity_divide, false},
    {"/", "percent", "percent", "decimal", quantity_ratio, false},
    {"+", "complex", "complex", "complex", complex_add, false},
    {"+", "complex", "number", "complex", complex_add, true},
    {"-", "complex", "complex", "complex", complex_subtract, false},
    {"-", "complex", "number", "complex", complex_subtract, false},
    {"-", "number", "complex", "complex", complex_subtract, false},
    {"*", "complex", "complex", "complex", complex_multiply, false},
    {"*", "complex", "number", "complex", complex_multiply, true},
    {"/", "complex", "complex", "complex", complex_divide, false},
    {"/", "complex", "number", "complex", complex_divide, false},
    {"/", "number", "complex", "complex", complex_divide, false},
};

// The ordered types get all six comparisons. The equatable types take only the first two, "=" and
// "<>", through a span of length 2, so the order of this list matters.
constexpr std::string_view COMPARISONS[] = {"=", "<>", "<", "<=", ">", ">="};
// "number" here spreads to int and decimal, which also registers int-to-decimal comparisons in
// both orders.
constexpr std::string_view ORDERED_TYPES[] = {"number",   "date",    "datetime", "time", "currency",
                                              "tonnage",  "percent", "text",     "char"};
constexpr std::string_view EQUATABLE_TYPES[] = {"duration", "boolean", "complex", "blank", "type"};

// Unary rows name a single keyword. Unlike binary rows, no group is spread here, so int and
// decimal each have their own rows.
struct UnaryEntry {
    std::string_view op;
    std::string_view operand;
    Result<Value> (*func)(const Value&);
};

// The result type of every unary operator is its operand type.
constexpr UnaryEntry UNARY_ENTRIES[] = {
    {"-", "int", int_negate},
    {"+", "int", unary_identity},
    {"-", "decimal", decimal_negate_value},
    {"+", "decimal", unary_identity},
    {"!", "int", int_factorial},
    {"-", "duration", duration_negate},
    {"+", "duration", unary_identity},
    {"-", "complex", complex_negate},
    {"+", "complex", unary_identity},
    {"-", "currency", quantity_negate},
    {"+", "currency", unary_identity},
    {"-", "tonnage", quantity_negate},
    {"+", "tonnage", unary_identity},
    {"-", "percent", quantity_negate},
    {"+", "percent", unary_identity},
};

// Each comparison gets its own function from make_comparator and a fixed boolean result. It is
// registered without mirroring because both operands share one type.
void register_comparisons(RuleTable& table, std::string_view type, std::span<const std::string_view> ops) {
    for (std::string_view op : ops) register_binary(table, op, type, type, std::string("boolean"), make_comparator(op), false);
}

}  // namespace

// Binary rows come first, then comparisons, then unary rows. The operator and keyword ids handed
// out by interning follow this order, and the table's capacity checks throw if the vocabulary
// grows past them.
void initialize_registry(RuleTable& table) {
    for (const BinaryEntry& e : BINARY_ENTRIES) {
        // An empty result text becomes the computed numeric_result category; any other text
        // becomes a fixed keyword.
        ResultCategory result = e.result.empty() ? ResultCategory(ComputedCategory(numeric_result))
                                                 : ResultCategory(std::string(e.result));
        register_binary(table, e.op, e.left, e.right, result, e.func, e.commutative);
    }
    for (std::string_view type : ORDERED_TYPES) register_comparisons(table, type, COMPARISONS);
    for (std::string_view type : EQUATABLE_TYPES) register_comparisons(table, type, std::span(COMPARISONS, 2));
    // The operand keyword is also passed as the result, so negating a currency stays a currency.
    for (const UnaryEntry& e : UNARY_ENTRIES) register_unary(table, e.op, e.operand, e.operand, e.func);
}

}  // namespace zerith
