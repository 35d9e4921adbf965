// Column-at-a-time operators over typed vectors. Each computes exactly what
// the operator table computes element by element; a kernel gives up (nullopt)
// on any row the element road would fail on, or on a type pair it has no loop
// for, and leaves the call to the element road. Operands of a binary kernel
// have the same row count; sequences may be written out in place.
#pragma once

#include <compare>
#include <optional>
#include <string_view>

#include "engine/bulk/typed_vector.h"

namespace zerith {

// The output of a kernel over `a` and `b`, without rows yet: constant only when both are.
TypedVector kernel_output(const TypedVector& a, const TypedVector& b, Lane lane);

// A decimal or quantity kernel may append its rows straight to `result`
// (see DecimalRoom), marking what it returns in_result.
std::optional<TypedVector> binary_kernel(std::string_view op, TypedVector& left, TypedVector& right,
                                         TypedVector* result = nullptr);
// "-" and "+".
std::optional<TypedVector> unary_kernel(std::string_view op, TypedVector& operand);
// not(), and(), or() over boolean vectors.
std::optional<TypedVector> not_kernel(const TypedVector& operand);
std::optional<TypedVector> logic_kernel(bool is_and, const TypedVector& left, const TypedVector& right);
// if(): the row of `then` where the condition is true, else of `otherwise`.
std::optional<TypedVector> select_kernel(const TypedVector& condition, TypedVector& then, TypedVector& otherwise);
// A cast through the cast table, row by row.
std::optional<TypedVector> cast_kernel(std::string_view target, TypedVector& operand);

// `loop` given the test an ordering passes for the comparison `op`, each test
// its own type so the loop inlines it; nullopt for any other operator.
template <class Loop>
std::optional<TypedVector> with_order_test(std::string_view op, Loop loop) {
    if (op == "=") return loop([](std::strong_ordering o) { return o == 0; });
    if (op == "<>") return loop([](std::strong_ordering o) { return o != 0; });
    if (op == "<") return loop([](std::strong_ordering o) { return o < 0; });
    if (op == "<=") return loop([](std::strong_ordering o) { return o <= 0; });
    if (op == ">") return loop([](std::strong_ordering o) { return o > 0; });
    if (op == ">=") return loop([](std::strong_ordering o) { return o >= 0; });
    return std::nullopt;
}

}  // namespace zerith
