#include "engine/session/session.h"

#include "engine/parser/parser.h"
#include "engine/session/session_check.h"

namespace zerith {

namespace {

// The runner's length limit comes first here too, so an overlong source
// fails with the runner's message rather than whatever parsing it yields.
Result<std::vector<Statement>> parse_session_source(std::string_view source) {
    if (source.size() > MAX_SOURCE_BYTES) return fail_with("The expression is too long.");
    return parse_script(source);
}

}  // namespace

void commit_run(Calculator& session, const SessionRun& session_run) {
    const Evaluated& run = session_run.evaluated;
    for (const auto& [name, value] : run.bindings) session.variables.insert_or_assign(name, value);
    for (const auto& [name, spec] : run.functions) session.functions.set(name, spec);
    session.imported.insert(run.imported.begin(), run.imported.end());
    for (const auto& statement : session_run.statements) {
        if (const auto* let = std::get_if<LetStmt>(&statement))
            session.mutability[let->name] = mutability_after(*let, session.mutability);
    }
    // `_` is the last bare result; a let or a declaration unbinds it.
    if (run.assigned || run.type == Type::flat("blank")) session.variables.erase("_");
    else session.variables.insert_or_assign("_", run.value);
}

Calculator new_calculator() { return Calculator{{}, default_functions(), {}, nullptr, {}}; }

Result<void> check_mutability(const Calculator& session, std::string_view source) {
    TRY(std::vector<Statement> statements, parse_session_source(source));
    TRY_VOID(check_session_statements(session, statements, ExpressionChecks::Skip));
    return {};
}

Result<Type> check_in_session(const Calculator& session, std::string_view source) {
    TRY(std::vector<Statement> statements, parse_session_source(source));
    // Rebinding errors come before type errors of any expression statement.
    TRY_VOID(check_session_statements(session, statements, ExpressionChecks::Skip));
    return check_session_statements(session, statements, ExpressionChecks::Check);
}

Result<SessionRun> run_in_session(const Calculator& session, std::string_view source) {
    TRY(std::vector<Statement> statements, parse_session_source(source));
    TRY_VOID(check_session_statements(session, statements, ExpressionChecks::Skip));
    TRY(Evaluated run, run_script_with(source, session.variables, session.functions, session.module_loader.get(),
                                       &session.imported));
    return SessionRun{std::move(run), std::move(statements)};
}

Result<Evaluated> eval(Calculator& session, std::string_view source) {
    TRY(SessionRun run, run_in_session(session, source));
    commit_run(session, run);
    return std::move(run.evaluated);
}

}  // namespace zerith
