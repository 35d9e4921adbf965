/*
 * Resolves an operator and its operand types to a result type and a callable. resolve_binary sends
 * "@" to resolve_matmul, then tries a direct hit in the shared rule table. For the seven
 * arithmetic operators it falls back to lifting: a column, array or matrix operand is unwrapped to
 * its element type, and the operator is resolved again on the elements by a recursive call. The
 * lifted helper then wraps the result type and function back around the element rule.
 * resolve_unary does the same for "+" and "-" only, and a failure at any step yields an empty
 * optional.
 */
#include "engine/operators/operator_registry.h"

#include "engine/operators/lifting.h"
#include "engine/operators/rule_table.h"

namespace zerith {

namespace {

// Only these seven arithmetic operators lift over wrappers; comparisons, "@" and every other
// operator must hit the table directly.
bool is_lifted(std::string_view op) {
    return op == "+" || op == "-" || op == "*" || op == "/" || op == "%" || op == "//" || op == "**";
}

// Only called with the name that get_collection_info returns, so anything other than "array" is
// "matrix".
LiftKind collection_kind(std::string_view kind) { return kind == "array" ? LiftKind::Array : LiftKind::Matrix; }

// `name` is the column label for a column lift, the kind ("array", "matrix") otherwise.
Type lifted_type(LiftKind kind, const std::string& name, Type element) {
    // A column result keeps its label on its single type argument, e.g. a price column of int
    // gives column{price: int}.
    if (kind == LiftKind::Column) return Type("column", std::vector<TypeArg>{TypeArg{name, std::move(element)}});
    return Type::of(name, std::move(element));
}

std::string column_label(LiftKind kind, const std::string& name) {
    return kind == LiftKind::Column ? name : std::string();
}

// Turns the element rule into a rule on the wrapper. An absent inner rule stays absent, so a
// failure anywhere in a nested lift reaches the top. The element result type is copied into the
// wrapped type before it is moved into the lifted function, which also receives the column label,
// or an empty label for arrays and matrices.
std::optional<ResolvedBinary> lifted(LiftKind kind, const std::string& name, std::optional<ResolvedBinary> inner) {
    if (!inner) return std::nullopt;
    Type result = lifted_type(kind, name, inner->result);
    auto func = std::make_shared<const BinaryFunction>(
        lift_binary(kind, std::move(inner->func), std::move(inner->result), column_label(kind, name)));
    return ResolvedBinary{std::move(result), std::move(func)};
}

// Same wrapping as the binary overload, for a one-operand rule.
std::optional<ResolvedUnary> lifted(LiftKind kind, const std::string& name, std::optional<ResolvedUnary> inner) {
    if (!inner) return std::nullopt;
    Type result = lifted_type(kind, name, inner->result);
    auto func = std::make_shared<const UnaryFunction>(
        lift_unary(kind, std::move(inner->func), std::move(inner->result), column_label(kind, name)));
    return ResolvedUnary{std::move(result), std::move(func)};
}

// Columns are checked first and never mix with arrays or matrices. Two collections must be of the
// same kind, so array with matrix is undefined. A single collection side lifts over the plain
// side, which is resolved again and may itself lift, e.g. array{array{int}} * int resolves int *
// int two levels down.
std::optional<ResolvedBinary> resolve_lifted(std::string_view op, const Type& left, const Type& right) {
    auto left_column = get_column_info(left);
    auto right_column = get_column_info(right);
    auto left_collection = get_collection_info(left);
    auto right_collection = get_collection_info(right);
    if (left_column || right_column) {
        if (left_collection || right_collection) return std::nullopt;
        // Two columns combine element by element into one column, not a column of columns.
        if (left_column && right_column)
            return lifted(LiftKind::Column, left_column->first,
                          resolve_binary(op, left_column->second, right_column->second));
        if (left_column)
            return lifted(LiftKind::Column, left_column->first, resolve_binary(op, left_column->second, right));
        return lifted(LiftKind::Column, right_column->first, resolve_binary(op, left, right_column->second));
    }
    if (left_collection && right_collection) {
        if (left_collection->first != right_collection->first) return std::nullopt;
        return lifted(collection_kind(left_collection->first), left_collection->first,
                      resolve_binary(op, left_collection->second, right_collection->second));
    }
    if (left_collection)
        return lifted(collection_kind(left_collection->first), left_collection->first,
                      resolve_binary(op, left_collection->second, right));
    if (right_collection)
        return lifted(collection_kind(right_collection->first), right_collection->first,
                      resolve_binary(op, left, right_collection->second));
    // Neither side is a wrapper, so there is nothing to lift.
    return std::nullopt;
}

}  // namespace

// Only a column with exactly one argument, and that argument labelled, counts; an unlabelled one
// is not treated as a column.
std::optional<std::pair<std::string, Type>> get_column_info(const Type& type) {
    if (type.name != "column" || type.arg_list().size() != 1) return std::nullopt;
    const TypeArg& arg = type.arg_list().front();
    if (!arg.label) return std::nullopt;
    return std::pair{*arg.label, arg.type};
}

// An array or matrix needs exactly one unlabelled argument; a labelled argument makes this return
// nothing.
std::optional<std::pair<std::string, Type>> get_collection_info(const Type& type) {
    if ((type.name != "array" && type.name != "matrix") || type.arg_list().size() != 1) return std::nullopt;
    const TypeArg& arg = type.arg_list().front();
    if (arg.label) return std::nullopt;
    return std::pair{type.name, arg.type};
}

// Table rules take precedence over lifting, so a plain keyword pair with a rule never reaches
// resolve_lifted. A type with arguments always misses the table, because its keys are plain
// keywords.
std::optional<ResolvedBinary> resolve_binary(std::string_view op, const Type& left, const Type& right) {
    if (op == "@") return resolve_matmul(left, right);
    if (const ResolvedBinary* rule = find_binary(rule_table(), op, left, right)) return *rule;
    if (!is_lifted(op)) return std::nullopt;
    return resolve_lifted(op, left, right);
}

std::optional<ResolvedUnary> resolve_unary(std::string_view op, const Type& operand) {
    if (const ResolvedUnary* rule = find_unary(rule_table(), op, operand)) return *rule;
    // Only the sign operators lift; "!" on an array or column stays undefined.
    if (op != "+" && op != "-") return std::nullopt;
    // The element operand is resolved by a recursive call, so nested wrappers unwrap one level at
    // a time.
    if (auto column = get_column_info(operand))
        return lifted(LiftKind::Column, column->first, resolve_unary(op, column->second));
    if (auto collection = get_collection_info(operand))
        return lifted(collection_kind(collection->first), collection->first, resolve_unary(op, collection->second));
    return std::nullopt;
}

}  // namespace zerith
