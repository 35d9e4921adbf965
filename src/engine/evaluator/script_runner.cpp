/*
 * Parses a script and runs it statement by statement: each statement is checked against the static
 * types first, then an expression or let is evaluated in an environment built from the given
 * variables and functions. A let binds its value both in the environment, for later statements,
 * and in the result's bindings. Alongside, it collects the names each statement reads that no
 * earlier let bound, and afterwards lists the modules imported during the run, sorted.
 */
#include "engine/evaluator/script_runner.h"

#include <algorithm>
#include <set>

#include "engine/evaluator/statements.h"
#include "engine/parser/parser.h"

namespace zerith {

Result<std::vector<Statement>> parse_source(std::string_view source) {
    // Over-long source fails before any parsing work.
    if (source.size() > MAX_SOURCE_BYTES) return fail_with("The expression is too long.");
    return parse_script(source);
}

Result<Evaluated> run_script_with(std::string_view source, VariableFrame variables, FunctionTable functions,
                                  const ModuleLoader* loader, const ModuleSet* already_imported) {
    TRY(std::vector<Statement> statements, parse_source(source));
    TypeMap types = static_types(variables);
    Environment env{std::move(variables), std::move(functions)};
    Evaluated result{Value(Blank{}), Type::flat("blank"), {}, std::nullopt, {}, {}, {}};
    // A local copy, so the imports made here can be told apart from already_imported afterwards.
    ModuleSet imported = already_imported ? *already_imported : ModuleSet{};
    ModuleImport into{env.functions, &result.functions, imported, loader};
    std::set<std::string> used;
    auto note_used = [&](const Node& node) {
        for (auto& name : variables_in(node))
            if (!result.bindings.contains(name)) used.insert(std::move(name));
    };
    for (const auto& statement : statements) {
        // Any failing check or evaluation returns its error at once, and nothing the earlier
        // statements bound is returned.
        TRY(result.type, check_statement(statement, types, into));
        if (const auto* expr = std::get_if<ExpressionStmt>(&statement)) {
            TRY(result.value, evaluate_top(*expr->expr, env));
            // An expression statement's value is the result, and it clears the name a previous let
            // assigned.
            result.assigned.reset();
            note_used(*expr->expr);
        } else if (const auto* let = std::get_if<LetStmt>(&statement)) {
            TRY(result.value, evaluate_top(*let->value, env));
            // Names read by the expression are collected before the let binds
            // its own name, so `let price = price * 2` still reports `price`.
            note_used(*let->value);
            env.variables.insert_or_assign(let->name, result.value);
            result.bindings.insert_or_assign(let->name, result.value);
            result.assigned = let->name;
        } else {
            // Any other statement kind leaves a blank value and no assigned name.
            result.value = Value(Blank{});
            result.assigned.reset();
        }
    }
    // The set makes the reported names sorted and distinct.
    result.variables = std::make_shared<const std::vector<std::string>>(used.begin(), used.end());
    for (const auto& name : imported)
        if (!already_imported || !already_imported->contains(name)) result.imported.push_back(name);
    std::sort(result.imported.begin(), result.imported.end());
    return result;
}

}  // namespace zerith
