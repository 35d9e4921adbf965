/*
 * Type-checks a batch of session statements without running them, against a CheckState seeded from
 * the session's variable types, functions, mutability flags and imported modules.
 * check_session_statements walks the statements in order. Expression statements are typed only
 * when asked. Each let goes through check_let, which applies the rebinding rules and then records
 * the name's new type and mutability so later statements see them. Any other statement is declared
 * into the state's function table. The result is the type of the last statement that set one, or
 * blank after a declaration or import.
 */
#include "engine/session/session_check.h"

#include "engine/evaluator/statements.h"
#include "platform/unicode.h"

namespace zerith {

namespace {

// The maps are held by value, so checks and declarations update this state rather than the
// session; the loader is only pointed to.
struct CheckState {
    TypeMap types;
    FunctionTable functions;
    std::unordered_map<std::string, bool> mutability;
    ModuleSet imported;
    const ModuleLoader* loader;
};

// A name absent from the mutability map is a new binding and passes. An existing immutable name is
// rejected outright. A mutable one may keep its type, or change it only when the value is a Cast.
// For example, a mutable x of int rebound to a decimal without a cast fails with a hint of the
// form 'let x = x::DECIMAL'.
Result<void> check_rebinding(const LetStmt& let, const Type& new_type, const CheckState& state) {
    auto mutable_ = state.mutability.find(let.name);
    if (mutable_ == state.mutability.end()) return {};
    if (!mutable_->second)
        return fail_with(quote_name(let.name) + " is immutable (declared with plain 'let') and can't be reassigned. "
                                                "Declare it 'let mut " +
                             let.name + " = …' the first time to allow that.",
                         let.position);
    // A mutable name with no recorded type also passes.
    auto old_type = state.types.find(let.name);
    // A cast says the change of type is intended.
    if (old_type == state.types.end() || old_type->second == new_type || let.value->is<Cast>()) return {};
    return fail_with(quote_name(let.name) + " is " + old_type->second.text() + "; changing it to " + new_type.text() +
                         " needs an explicit cast, e.g. 'let " + let.name + " = " + let.name +
                         "::" + unicode::to_upper(new_type.name) + "'.",
                     let.position);
}

// The value is typed against the state as it was before this let, and the rebinding is checked,
// before anything is recorded. So a failing let leaves the state unchanged, and the value of 'let
// mut x = x + 1' sees the old x.
Result<Type> check_let(const LetStmt& let, CheckState& state) {
    TRY_VOID(check_let_name(let, state.functions));
    TRY(Type type, check_types(*let.value, state.types, state.functions, nullptr));
    TRY_VOID(check_rebinding(let, type, state));
    // A plain let over a name that is already mutable keeps it mutable.
    state.mutability[let.name] = mutability_after(let, state.mutability);
    state.types.insert_or_assign(let.name, type);
    return type;
}

// Modules the session imported earlier are in `state.imported`, so importing
// one again is a no-op here as it is in the run.
Result<void> declare_in(const Statement& statement, CheckState& state) {
    // Declarations land in the state's function table, and imports in its imported set.
    ModuleImport into{state.functions, nullptr, state.imported, state.loader};
    return declare(statement, state.types, into);
}

}  // namespace

bool mutability_after(const LetStmt& let, const std::unordered_map<std::string, bool>& mutability) {
    if (let.mutable_) return true;
    auto current = mutability.find(let.name);
    return current != mutability.end() && current->second;
}

Result<Type> check_session_statements(const Calculator& session, const std::vector<Statement>& statements,
                                      ExpressionChecks expressions) {
    CheckState state{static_types(session.variables), session.functions, session.mutability, session.imported,
                     session.module_loader.get()};
    // An empty list yields blank; an expression statement left unchecked keeps whatever type came
    // before it.
    Type last = Type::flat("blank");
    for (const auto& statement : statements) {
        if (const auto* expr = std::get_if<ExpressionStmt>(&statement)) {
            if (expressions == ExpressionChecks::Check) {
                TRY(last, check_types(*expr->expr, state.types, state.functions, nullptr));
            }
        } else if (const auto* let = std::get_if<LetStmt>(&statement)) {
            TRY(last, check_let(*let, state));
        } else {
            TRY_VOID(declare_in(statement, state));
            // Declarations and imports have no value, so the running type resets to blank.
            last = Type::flat("blank");
        }
    }
    return last;
}

}  // namespace zerith
