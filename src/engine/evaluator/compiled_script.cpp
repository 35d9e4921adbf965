/*
 * Compiles source once and runs it many times. Compiling parses, then type-checks each statement
 * in order against copies of the given variable types, function table and imported modules,
 * stopping at the first failure while keeping the types of the statements before it. Constants are
 * then folded in the statements that passed. A run evaluates those statements against real values,
 * binding lets and applying declarations, and only then reports a recorded check error. A script
 * of one checked expression skips that bookkeeping and is evaluated directly.
 */
#include "engine/evaluator/compiled_script.h"

#include <algorithm>
#include <set>

#include "engine/evaluator/constant_folding.h"
#include "engine/evaluator/statements.h"

namespace zerith {

namespace {

// Names read by expressions and lets, except those an earlier let of the
// script bound; a let's own name counts when its expression reads it.
std::vector<std::string> names_used(const std::vector<Statement>& statements) {
    // Sets keep the result sorted and distinct. Example: `let a = b; a + c` gives b and c, since a
    // is bound before the second statement reads it, while `let a = a + 1` gives a.
    std::set<std::string> used, bound;
    for (const auto& statement : statements) {
        const Node* node = nullptr;
        if (const auto* expr = std::get_if<ExpressionStmt>(&statement)) node = expr->expr.get();
        const auto* let = std::get_if<LetStmt>(&statement);
        if (let) node = let->value.get();
        // Declarations and imports contribute no names.
        if (!node) continue;
        for (auto& name : variables_in(*node))
            if (!bound.contains(name)) used.insert(std::move(name));
        if (let) bound.insert(let->name);
    }
    return {used.begin(), used.end()};
}

// Folds the statements that passed checking.
void fold_checked(CompiledScript& script) {
    // Only the first types.size() statements, those that passed checking, are folded; the failing
    // statement and any after it stay as parsed, and a run never reaches them.
    for (size_t i = 0; i < script.types.size(); ++i) {
        if (auto* expr = std::get_if<ExpressionStmt>(&script.statements[i])) expr->expr = fold_constants(expr->expr);
        if (auto* let = std::get_if<LetStmt>(&script.statements[i])) let->value = fold_constants(let->value);
    }
}

}  // namespace

CompiledPtr compile_script(std::string_view source, const TypeMap& variable_types, const FunctionTable& functions,
                           const ModuleLoader* loader, const ModuleSet* already_imported) {
    auto script = std::make_shared<CompiledScript>();
    auto statements = parse_source(source);
    if (!statements) {
        script->error = std::move(statements).error();
        return script;
    }
    script->parsed = true;
    script->statements = std::move(*statements);
    TypeMap types = variable_types;
    FunctionTable table = functions;
    // Imports found while checking go into copies, so the caller's function table and module set
    // are left untouched.
    ModuleSet imported = already_imported ? *already_imported : ModuleSet{};
    ModuleImport into{table, nullptr, imported, loader};
    for (const auto& statement : script->statements) {
        // Anything that is neither an expression nor a let counts as a declaration or import.
        bool declaration = !std::holds_alternative<ExpressionStmt>(statement) && !std::holds_alternative<LetStmt>(statement);
        script->declares = script->declares || declaration;
        // The same types and import state are passed to every statement's check, so the statements
        // are checked in order against the one shared state.
        auto type = check_statement(statement, types, into);
        if (!type) {
            script->error = std::move(type).error();
            // Statements after the first failure are not checked and get no type.
            break;
        }
        script->types.push_back(std::move(*type));
    }
    // Names are gathered over all parsed statements, including any after a check failure.
    script->variables = std::make_shared<const std::vector<std::string>>(names_used(script->statements));
    // A script is single only if its one statement passed checking.
    script->single = !script->error && script->statements.size() == 1 &&
                     std::holds_alternative<ExpressionStmt>(script->statements.front());
    fold_checked(*script);
    return script;
}

Result<Evaluated> run_compiled(const CompiledScript& script, VariableFrame variables, FunctionTable functions,
                               const ModuleLoader* loader, const ModuleSet* already_imported) {
    if (script.single) {
        TRY(Value value, run_for_value(script, Environment{std::move(variables), std::move(functions)}));
        return single_run(script, std::move(value));
    }
    // Only declarations read the static environment and the imported modules.
    std::optional<TypeMap> types;
    ModuleSet imported;
    // The static types and the imported set are built only when declarations exist; the
    // dereference of types below relies on this, since any declaration statement sets declares.
    if (script.declares) {
        types = static_types(variables);
        if (already_imported) imported = *already_imported;
    }
    Environment env{std::move(variables), std::move(functions)};
    // An empty script yields blank with a blank type.
    Evaluated result{Value(Blank{}), Type::flat("blank"), {}, std::nullopt, {}, {}, {}};
    ModuleImport into{env.functions, &result.functions, imported, loader};
    for (size_t i = 0; i < script.types.size(); ++i) {
        const Statement& statement = script.statements[i];
        if (const auto* expr = std::get_if<ExpressionStmt>(&statement)) {
            // A bare expression replaces the value and clears the name of the last assignment.
            TRY(result.value, evaluate_top(*expr->expr, env));
            result.assigned.reset();
        } else if (const auto* let = std::get_if<LetStmt>(&statement)) {
            TRY(result.value, evaluate_top(*let->value, env));
            // The checked type is recorded so that later declarations read the let's type.
            if (types) types->insert_or_assign(let->name, script.types[i]);
            env.variables.insert_or_assign(let->name, result.value);
            result.bindings.insert_or_assign(let->name, result.value);
            result.assigned = let->name;
        } else {
            // Declarations and imports produce blank.
            TRY_VOID(declare(statement, *types, into));
            result.value = Value(Blank{});
            result.assigned.reset();
        }
        result.type = script.types[i];
    }
    // The check error comes only after the statements before it have run, so a run-time error
    // among them is reported first.
    if (script.error) return std::unexpected(*script.error);
    result.variables = script.variables;
    // Only modules imported by this run are reported, sorted by name.
    for (const auto& name : imported)
        if (!already_imported || !already_imported->contains(name)) result.imported.push_back(name);
    std::sort(result.imported.begin(), result.imported.end());
    return result;
}

Result<Value> run_for_value(const CompiledScript& script, Environment&& env) {
    if (script.single) return evaluate_top(*std::get<ExpressionStmt>(script.statements.front()).expr, env);
    // A script that is not single runs in full with no module loader and no already imported
    // modules, and only its last value is kept.
    TRY(Evaluated run, run_compiled(script, std::move(env.variables), std::move(env.functions), nullptr, nullptr));
    return std::move(run.value);
}

Evaluated single_run(const CompiledScript& script, Value value) {
    return Evaluated{std::move(value), script.types.front(), script.variables, std::nullopt, {}, {}, {}};
}

const Type& result_type(const CompiledScript& script) {
    static const Type blank = Type::flat("blank");
    // With no checked statement, as after a parse failure or a failing first statement, the type
    // is blank.
    return script.types.empty() ? blank : script.types.back();
}

Result<Type> compiled_type(const CompiledScript& script) {
    if (script.error) return std::unexpected(*script.error);
    return result_type(script);
}

}  // namespace zerith
