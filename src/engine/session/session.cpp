#include "engine/session/session.h"

#include "engine/evaluator/program_cache.h"
#include "engine/session/session_check.h"

namespace zerith {

namespace {

CompiledPtr compile_in(const Calculator& session, const VariableFrame& variables, std::string_view source) {
    return cached_compile(source, variables, session.functions, session.declarations_version,
                          session.module_loader.get(), &session.imported);
}

// The script cached for the source against the session's variables as they
// are, when every one has a flat kind; never with a module loader, whose
// scripts are not cached.
WarmPtr find_warm(const Calculator& session, std::string_view source) {
    if (session.module_loader || !straight_line_enabled()) return nullptr;
    return cached_warm(source, session.declarations_version, session.variables);
}

// A single expression has no rebinding rules and changes nothing until
// committed: its steps read the session's values in place, and only the
// tree walk needs a copy of them.
Result<Value> run_single(const Calculator& session, const WarmScript& warm) {
    std::optional<Result<Value>> value = warm.steps ? warm.steps->run(session.variables) : std::nullopt;
    if (value) return std::move(*value);
    return run_for_value(*warm.script, Environment{session.variables, session.functions});
}

}  // namespace

void commit_run(Calculator& session, const SessionRun& session_run) {
    const Evaluated& run = session_run.evaluated;
    for (const auto& [name, value] : run.bindings) session.variables.insert_or_assign(name, value);
    for (const auto& [name, spec] : run.functions) session.functions.set(name, spec);
    session.imported.insert(run.imported.begin(), run.imported.end());
    if (!run.functions.empty() || !run.imported.empty()) session.declarations_version = next_declarations_version();
    for (const auto& statement : session_run.script->statements) {
        if (const auto* let = std::get_if<LetStmt>(&statement))
            session.mutability[let->name] = mutability_after(*let, session.mutability);
    }
    // `_` is the last bare result; a let or a declaration unbinds it.
    static const Type blank = Type::flat("blank");
    if (run.assigned || run.type == blank) session.variables.erase("_");
    else session.variables.insert_or_assign("_", run.value);
}

Calculator new_calculator() { return Calculator{{}, default_functions(), {}, nullptr, {}}; }

Result<Type> check_in_session(const Calculator& session, std::string_view source) {
    TRY(std::vector<Statement> statements, parse_source(source));
    // Rebinding errors come before type errors of any expression statement.
    TRY_VOID(check_session_statements(session, statements, ExpressionChecks::Skip));
    return check_session_statements(session, statements, ExpressionChecks::Check);
}

Result<SessionRun> run_in_session(const Calculator& session, std::string_view source) {
    if (WarmPtr warm = find_warm(session, source); warm && warm->script->single) {
        TRY(Value value, run_single(session, *warm));
        return SessionRun{single_run(*warm->script, std::move(value)), warm->script};
    }
    // The run works on its own copy of the session's variables.
    VariableFrame variables = session.variables;
    CompiledPtr script = compile_in(session, variables, source);
    // A parse error comes first, then the rebinding rules, then the run.
    if (!script->parsed) return std::unexpected(*script->error);
    // Only lets and declarations have rebinding rules to pass.
    if (!script->single) TRY_VOID(check_session_statements(session, script->statements, ExpressionChecks::Skip));
    TRY(Evaluated run, run_compiled(*script, std::move(variables), session.functions, session.module_loader.get(),
                                    &session.imported));
    return SessionRun{std::move(run), std::move(script)};
}

Result<Evaluated> eval(Calculator& session, std::string_view source) {
    TRY(SessionRun run, run_in_session(session, source));
    commit_run(session, run);
    return std::move(run.evaluated);
}

}  // namespace zerith
