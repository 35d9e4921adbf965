// Statement steps shared by the script runner, the script checker and the
// Calculator's rebinding check.
#pragma once

#include "engine/evaluator/modules.h"
#include "engine/evaluator/type_checker.h"

namespace zerith {

// The static environment of a set of variables (a map or a frame): each value's type.
template <class Variables>
TypeMap static_types(const Variables& variables) {
    TypeMap types;
    for (const auto& [name, value] : variables) types.emplace(name, type_of(value));
    return types;
}
// A `let` may not name a function, struct or enum of the table.
Result<void> check_let_name(const LetStmt& let, const FunctionTable& functions);
// Registers a declaration, or performs an import, into `into`.
Result<void> declare(const Statement& statement, const TypeMap& types, ModuleImport& into);
// The checks a statement passes before it runs: its type (blank for a
// declaration, which it also registers); a let's name and type join `types`.
Result<Type> check_statement(const Statement& statement, TypeMap& types, ModuleImport& into);
// Evaluates a statement's top expression; errors without a position get the expression's.
Result<Value> evaluate_top(const Node& node, const Environment& env);

}  // namespace zerith
