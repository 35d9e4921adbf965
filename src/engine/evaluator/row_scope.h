// Row scopes: the names a per-row or per-element expression reads with [name],
// and the two call rewrites applied before a call is checked or evaluated.
#pragma once

#include <optional>

#include "engine/evaluator/type_checker.h"
#include "engine/functions/registry.h"

namespace zerith {

// Static row-scope types of a row-scoped call, from its first argument's type.
Result<TypeMap> row_scope_types(const Type& first_arg, const std::string& function, const Type* accumulator,
                                uint64_t position, const TypeMap* enclosing);

// `f(xs, |x| body)` for row-scoped f becomes `f(xs, body[x := [_]])`.
Result<std::optional<Call>> resolve_lambda_row_scope_arg(const Call& call, const FunctionSpec& spec,
                                                         const FunctionTable& functions);
// A closure's body reading its parameters from slots: the i-th parameter
// becomes [%(base + i)], one row scope further out per row-scoped call it is
// read inside ("%0^1").
Result<NodePtr> with_parameter_slots(const Closure& closure, size_t base, const FunctionTable& functions);
// `table(Point)` becomes `table("x:decimal, y:decimal")`.
Result<std::optional<Call>> resolve_struct_schema_arg(const Call& call, size_t index, const FunctionTable& functions);

// Both rewrites for a call of a table entry, in order; nullopt when neither applies.
Result<std::optional<Call>> rewrite_call(const Call& call, const FunctionSpec& spec, const FunctionTable& functions);

}  // namespace zerith
