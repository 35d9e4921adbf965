#include "engine/evaluator/statements.h"

#include "engine/user_functions/declarations.h"

namespace zerith {

namespace {

std::string collision_kind(const FunctionSpec& spec) {
    if (spec.is_struct_marker()) return "a struct type";
    if (spec.is_enum_marker()) return "an enum type";
    return "a function";
}

}  // namespace

TypeMap static_types(const VariableMap& variables) {
    TypeMap types;
    for (const auto& [name, value] : variables) types.emplace(name, type_of(value));
    return types;
}

Result<void> check_let_name(const LetStmt& let, const FunctionTable& functions) {
    if (SpecPtr spec = functions.find(let.name))
        return fail_with(quote_name(let.name) + " is already declared as " + collision_kind(*spec) +
                             "; it can't also be a variable name.",
                         let.position);
    return {};
}

Result<void> declare(const Statement& statement, const TypeMap& types, ModuleImport& into) {
    if (const auto* import = std::get_if<ImportStmt>(&statement))
        return import_module(import->module, import->position, into);
    return register_declaration(statement, into.functions, into.declared, types);
}

}  // namespace zerith
