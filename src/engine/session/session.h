// A persistent session: variables, declarations and imports that outlive one
// evaluation, plus the rebinding rules that plain scripts do not have.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/evaluator/compiled_script.h"
#include "engine/parser/syntax_tree.h"

namespace zerith {

struct Calculator {
    VariableFrame variables;  // including "_"
    FunctionTable functions;
    // Every name a `let` of this session bound: true when it may be bound again.
    std::unordered_map<std::string, bool> mutability;
    std::shared_ptr<const ModuleLoader> module_loader;
    // Modules already merged into `functions`; importing one again is a no-op.
    ModuleSet imported;
    // Changes whenever `functions` or `imported` do (see program_cache.h).
    uint64_t declarations_version = 0;
};

Calculator new_calculator();

// The rebinding rules (a plain `let` name can't be bound again, and a `let mut`
// name keeps its type unless the new expression is a cast), then a type check
// of the whole source; changes nothing.
Result<Type> check_in_session(const Calculator& session, std::string_view source);
// A successful run not yet merged into its session.
struct SessionRun {
    Evaluated evaluated;
    CompiledPtr script;  // for the mutability of its lets
};

// Runs the source against the session without changing it.
Result<SessionRun> run_in_session(const Calculator& session, std::string_view source);
// Merges a run's bindings, declarations, imports, mutability and `_`.
void commit_run(Calculator& session, const SessionRun& run);
// Runs the source and merges its effects on success only.
Result<Evaluated> eval(Calculator& session, std::string_view source);

}  // namespace zerith
