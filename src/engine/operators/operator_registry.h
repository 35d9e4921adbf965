// The typed operator registry: (operator text, operand types) -> result type and function.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/values/value.h"

namespace zerith {

// `func` applies the rule to any operands; a rule straight from the table
// also names its registered function (`direct`, null for a lifted rule),
// which takes the operands the other way round when `swapped`.
struct ResolvedBinary {
    Type result;
    std::shared_ptr<const BinaryFunction> func;
    BinaryRule direct = nullptr;
    bool swapped = false;
};

struct ResolvedUnary {
    Type result;
    std::shared_ptr<const UnaryFunction> func;
    UnaryRule direct = nullptr;
};

// Absent when the operator is not defined for these types; callers word the error.
std::optional<ResolvedBinary> resolve_binary(std::string_view op, const Type& left, const Type& right);
std::optional<ResolvedUnary> resolve_unary(std::string_view op, const Type& operand);

// The matrix product "@": defined only for two matrices whose elements multiply.
std::optional<ResolvedBinary> resolve_matmul(const Type& left, const Type& right);

// column{label: T} -> (label, T).
std::optional<std::pair<std::string, Type>> get_column_info(const Type& type);
// array{T} / matrix{T} -> ("array" or "matrix", T).
std::optional<std::pair<std::string, Type>> get_collection_info(const Type& type);

}  // namespace zerith
