// Element-wise lifting of an element operator over arrays, matrices and columns.
#pragma once

#include "engine/operators/operator_registry.h"
#include "engine/values/collection.h"

namespace zerith {

enum class LiftKind { Array, Matrix, Column };

// Binary lift: two collections of the lifted kind combine pairwise; one
// collection and a scalar apply the element operator with the scalar kept on
// its side. `element` is the result element type; `label` names a result column.
BinaryFunction lift_binary(LiftKind kind, std::shared_ptr<const BinaryFunction> inner, Type element,
                           std::string label);
UnaryFunction lift_unary(LiftKind kind, std::shared_ptr<const UnaryFunction> inner, Type element,
                         std::string label);

// Length of the first row; 0 for a matrix without rows.
inline size_t matrix_width(const Matrix& m) { return m.rows.empty() ? 0 : m.rows.front().size(); }

}  // namespace zerith
