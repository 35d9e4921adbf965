// `//` and `%` of ints by one int, the divisor fixed for the whole column: a
// multiply and a shift per row instead of a hardware division, which costs
// several times more. Results equal the operator table's, row for row.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/bulk/typed_vector.h"

namespace zerith {

// nullopt for another operator or a divisor in -1..1 (the general loop's);
// an int sequence is read as it goes, never written out.
std::optional<TypedVector> int_by_constant(std::string_view op, const TypedVector& dividend, int64_t divisor);

}  // namespace zerith
