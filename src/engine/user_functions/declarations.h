// Turns fn, struct, enum and impl declarations into function-table entries.
#pragma once

#include "engine/evaluator/type_checker.h"
#include "engine/functions/registry.h"

namespace zerith {

// The checker's rule for a call of a declared function: each argument of its
// declared type (a parameter named in the message when `params` has its name).
ResultTypeFn argument_rule(std::string name, std::vector<std::string> params, std::vector<Type> types, Type result);
// A new function's name must name no function and no variable yet.
Result<void> check_function_name_free(const std::string& name, const FunctionTable& functions, bool is_variable,
                                      std::optional<uint64_t> position);

// Builds a user function; the caller inserts it.
Result<SpecPtr> build_function_spec(const FnDef& def, const FunctionTable& functions, const TypeMap& variables);
// Insert their marker and yield it.
Result<SpecPtr> register_struct(const StructDef& def, FunctionTable& functions, const TypeMap& variables);
Result<SpecPtr> register_enum(const EnumDef& def, FunctionTable& functions, const TypeMap& variables);
// Inserts every method as "Struct::method" and yields the methods it added.
Result<SpecMap> register_impl(const ImplBlock& block, FunctionTable& functions, const TypeMap& variables);

// Registers a fn, struct, enum or impl statement into the table and, when
// given, into `declared`; any other statement is left alone.
Result<void> register_declaration(const Statement& statement, FunctionTable& functions, SpecMap* declared,
                                  const TypeMap& variables);

// Whether the body calls the function: by name, or for a method
// ("Struct::name") through any method call of that name.
bool calls_function(const Node& body, const std::string& name);

}  // namespace zerith
