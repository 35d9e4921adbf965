/*
 * Implements the steps each statement passes through. A let is refused when its name is already in
 * the function table. Declarations and imports are registered into the ModuleImport. Each
 * statement is type-checked against the running TypeMap, and a let's type joins that map so later
 * statements see it. evaluate_top evaluates a statement's expression and ties its errors to that
 * expression's position.
 */
#include "engine/evaluator/statements.h"

#include "engine/evaluator/evaluator.h"
#include "engine/user_functions/declarations.h"

namespace zerith {

namespace {

std::string collision_kind(const FunctionSpec& spec) {
    // Markers are tested before the fallback, so a struct or enum marker is never reported as a
    // function.
    if (spec.is_struct_marker()) return "a struct type";
    if (spec.is_enum_marker()) return "an enum type";
    return "a function";
}

}  // namespace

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

Result<Type> check_statement(const Statement& statement, TypeMap& types, ModuleImport& into) {
    if (const auto* expr = std::get_if<ExpressionStmt>(&statement))
        return check_types(*expr->expr, types, into.functions, nullptr);
    if (const auto* let = std::get_if<LetStmt>(&statement)) {
        TRY_VOID(check_let_name(*let, into.functions));
        // The name is checked before the value, so a collision is reported even when the value
        // would also fail; insert_or_assign lets a later let of the same name replace the earlier
        // type.
        TRY(Type type, check_types(*let->value, types, into.functions, nullptr));
        types.insert_or_assign(let->name, type);
        return type;
    }
    TRY_VOID(declare(statement, types, into));
    // Every declaration or import yields the same blank type, whichever kind it was.
    return Type::flat("blank");
}

Result<Value> evaluate_top(const Node& node, const Environment& env) {
    auto value = evaluate_node_inner(node, env, nullptr);
    if (!value) value = std::unexpected(at_position(std::move(value).error(), node.position));
    return value;
}

}  // namespace zerith
