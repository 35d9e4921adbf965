#include "engine/evaluator/script_runner.h"

#include <algorithm>
#include <set>

#include "engine/evaluator/evaluator.h"
#include "engine/evaluator/statements.h"
#include "engine/evaluator/type_checker.h"
#include "engine/parser/parser.h"

namespace zerith {

namespace {

// Evaluates a statement's top expression; errors without a position get the expression's.
Result<Value> evaluate_top(const Node& node, const Environment& env) {
    auto value = evaluate_node_inner(node, env, nullptr);
    if (!value) return std::unexpected(at_position(std::move(value).error(), node.position));
    return value;
}

}  // namespace

Result<std::vector<Statement>> parse_source(std::string_view source) {
    if (source.size() > MAX_SOURCE_BYTES) return fail_with("The expression is too long.");
    return parse_script(source);
}

Result<Evaluated> run_script_with(std::string_view source, VariableMap variables, FunctionTable functions,
                                  const ModuleLoader* loader, const ModuleSet* already_imported) {
    TRY(std::vector<Statement> statements, parse_source(source));
    TypeMap types = static_types(variables);
    Environment env{std::move(variables), std::move(functions)};
    Evaluated result{Value(Blank{}), Type::flat("blank"), {}, std::nullopt, {}, {}, {}};
    ModuleSet imported = already_imported ? *already_imported : ModuleSet{};
    ModuleImport into{env.functions, &result.functions, imported, loader};
    std::set<std::string> used;
    auto note_used = [&](const Node& node) {
        for (auto& name : variables_in(node))
            if (!result.bindings.contains(name)) used.insert(std::move(name));
    };
    for (const auto& statement : statements) {
        if (const auto* expr = std::get_if<ExpressionStmt>(&statement)) {
            TRY(result.type, check_types(*expr->expr, types, env.functions, nullptr));
            TRY(result.value, evaluate_top(*expr->expr, env));
            result.assigned.reset();
            note_used(*expr->expr);
        } else if (const auto* let = std::get_if<LetStmt>(&statement)) {
            TRY_VOID(check_let_name(*let, env.functions));
            TRY(result.type, check_types(*let->value, types, env.functions, nullptr));
            TRY(result.value, evaluate_top(*let->value, env));
            // Names read by the expression are collected before the let binds
            // its own name, so `let price = price * 2` still reports `price`.
            note_used(*let->value);
            types.insert_or_assign(let->name, result.type);
            env.variables.insert_or_assign(let->name, result.value);
            result.bindings.insert_or_assign(let->name, result.value);
            result.assigned = let->name;
        } else {
            TRY_VOID(declare(statement, types, into));
            result.value = Value(Blank{});
            result.type = Type::flat("blank");
            result.assigned.reset();
        }
    }
    result.variables.assign(used.begin(), used.end());
    for (const auto& name : imported)
        if (!already_imported || !already_imported->contains(name)) result.imported.push_back(name);
    std::sort(result.imported.begin(), result.imported.end());
    return result;
}

Result<Type> check_script_with(std::string_view source, const VariableMap& variables,
                               const FunctionTable& functions, const ModuleLoader* loader) {
    TRY(std::vector<Statement> statements, parse_source(source));
    TypeMap types = static_types(variables);
    FunctionTable table = functions;
    ModuleSet imported;
    ModuleImport into{table, nullptr, imported, loader};
    Type last = Type::flat("blank");
    for (const auto& statement : statements) {
        if (const auto* expr = std::get_if<ExpressionStmt>(&statement)) {
            TRY(last, check_types(*expr->expr, types, table, nullptr));
        } else if (const auto* let = std::get_if<LetStmt>(&statement)) {
            TRY_VOID(check_let_name(*let, table));
            TRY(last, check_types(*let->value, types, table, nullptr));
            types.insert_or_assign(let->name, last);
        } else {
            TRY_VOID(declare(statement, types, into));
            last = Type::flat("blank");
        }
    }
    return last;
}

}  // namespace zerith
