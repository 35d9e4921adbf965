// Scripts checked once and run many times.
//
// The simple road (`run_script_with`) checks each statement just before it
// runs it. A compiled script records what that checking decides for one set of
// variable types and one function table, so a run only evaluates. A check
// failure is recorded at its statement: the statements before it still run
// first, so a run-time error there wins exactly as on the simple road.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/evaluator/script_runner.h"
#include "engine/evaluator/type_checker.h"

namespace zerith {

struct CompiledScript {
    bool parsed = false;
    std::vector<Statement> statements;
    // The checked type of each statement that passed (blank for declarations).
    std::vector<Type> types;
    // The parse error (not `parsed`), or the check error of statement `types.size()`.
    std::optional<ExpressionError> error;
    // Names used, sorted, distinct (none when the source does not parse).
    std::shared_ptr<const std::vector<std::string>> variables = std::make_shared<const std::vector<std::string>>();
    bool declares = false;               // holds declarations or imports
    // One expression that passed checking: its value is the whole run.
    bool single = false;
};
using CompiledPtr = std::shared_ptr<const CompiledScript>;

CompiledPtr compile_script(std::string_view source, const TypeMap& types, const FunctionTable& functions,
                           const ModuleLoader* loader, const ModuleSet* already_imported);

// Runs a compiled script against values of the types it was compiled for.
Result<Evaluated> run_compiled(const CompiledScript& script, VariableFrame variables, FunctionTable functions,
                               const ModuleLoader* loader, const ModuleSet* already_imported);

// The value of a run, for callers that want nothing else: a `single` script
// has no bindings, declarations or imports to collect, so it is evaluated
// straight against `env`.
Result<Value> run_for_value(const CompiledScript& script, Environment&& env);
// What a run of a `single` script that gave `value` reports.
Evaluated single_run(const CompiledScript& script, Value value);
// The type of a successful run's value.
const Type& result_type(const CompiledScript& script);

// The type of the last statement, or the parse or check error: what check() answers.
Result<Type> compiled_type(const CompiledScript& script);

}  // namespace zerith
