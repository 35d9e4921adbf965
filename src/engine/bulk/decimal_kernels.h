// The decimal loops of the column kernels: sums, products and comparisons of
// decimal vectors, and of quantity amounts rounded to their kind's places.
// Each row takes the 64-bit road first and the platform's 96-bit functions
// when it leaves it, so a result is the operator table's to the last digit.
// nullopt when a row fails, for the element road to report.
#pragma once

#include <optional>
#include <string_view>

#include "engine/bulk/typed_vector.h"

namespace zerith {

// `v` as decimals (quantities compare by amount): itself, or its ints
// (written out) widened into `scratch`.
const TypedVector& as_decimals(const TypedVector& v, TypedVector& scratch);

// Where an arithmetic kernel puts its rows: over `spare` when it is not null,
// the buffer of an operand (a or b) that nothing reads after this kernel; or,
// when `result` (a result gathering rows for cells) is not null and holds
// rows of the same lane (or none), on the end of its gathered rows, the
// returned vector then marked in_result.
struct DecimalRoom {
    DecimalLane* spare = nullptr;
    TypedVector* result = nullptr;
};

// a + b, or a - b with `negate`; both decimal vectors of as many rows.
std::optional<TypedVector> decimal_sum_kernel(const TypedVector& a, const TypedVector& b, bool negate,
                                               DecimalRoom room);
std::optional<TypedVector> decimal_product_kernel(const TypedVector& a, const TypedVector& b, DecimalRoom room);
// A comparison ("=", "<>", "<", "<=", ">", ">=") of each row's pair.
std::optional<TypedVector> decimal_order_kernel(std::string_view op, const TypedVector& a, const TypedVector& b);

// Quantities of `kind`: amounts added (subtracted), or amounts scaled by a
// decimal vector, each result rounded to the kind's places.
std::optional<TypedVector> quantity_sum_kernel(const TypedVector& a, const TypedVector& b, bool negate,
                                               QuantityKind kind, DecimalRoom room);
std::optional<TypedVector> quantity_scale_kernel(const TypedVector& amounts, const TypedVector& numbers,
                                                 QuantityKind kind, DecimalRoom room);

}  // namespace zerith
