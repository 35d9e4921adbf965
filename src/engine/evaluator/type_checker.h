// Static types of expressions, computed without evaluating anything.
#pragma once

#include <optional>
#include <unordered_map>

#include "engine/functions/registry.h"

namespace zerith {

using TypeMap = std::unordered_map<std::string, Type>;

Result<Type> check_types(const Node& node, const TypeMap& variables, const FunctionTable& functions,
                         const TypeMap* row_scope);
// Parameter types of a closure: each parameter needs a supported annotation,
// resolved as for declarations so that checking and evaluation agree.
Result<std::vector<Type>> closure_parameter_types(const Closure& closure, const FunctionTable& functions);
// Result type of "=" between two types, if the comparison is defined.
std::optional<Type> equality_type(const Type& left, const Type& right, const FunctionTable& functions);

}  // namespace zerith
