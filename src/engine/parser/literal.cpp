#include "engine/parser/literal.h"

namespace zerith {

Result<Value> convert_literal(const Token& token) { return fail_with("Literals are not built yet.", token.position); }

}  // namespace zerith
