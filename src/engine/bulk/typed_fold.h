// Sequential folds over typed vectors: sum() and reduce bodies of the form
// [acc] OP e1 OP e2 ..., with OP one of + - * and each e pure (no [acc]).
// Each step is the operator the element road applies, in the same order; a
// fold gives up (nullopt) where the element road would fail.
#pragma once

#include <optional>
#include <vector>

#include "engine/bulk/bulk_budget.h"
#include "engine/bulk/row_expression.h"

namespace zerith {

std::optional<Value> typed_sum(const TypedVector& values);

// True for a body the fold covers.
bool is_accumulating_body(const Node& body, const Environment& env);
// The fold of `body` from `init` over the rows of `columns`, charging its steps.
std::optional<Value> fold_rows(RowColumns& columns, const Value& init, const Node& body, const Environment& env,
                               BulkAttempt& attempt);

}  // namespace zerith
