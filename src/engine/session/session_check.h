// The static walk of a session's source: rebinding rules, declarations and
// imports against copies of the session's state.
#pragma once

#include <vector>

#include "engine/evaluator/type_checker.h"
#include "engine/session/session.h"

namespace zerith {

// Whether expression statements are type-checked too, or left alone as the
// rebinding rules alone require.
enum class ExpressionChecks { Skip, Check };

// The type of the last statement (`blank` after a declaration or an import).
Result<Type> check_session_statements(const Calculator& session, const std::vector<Statement>& statements,
                                      ExpressionChecks expressions);

// The mutability a `let` leaves its name with: `mut` or already mutable.
bool mutability_after(const LetStmt& let, const std::unordered_map<std::string, bool>& mutability);

}  // namespace zerith
