#include "engine/lexer/token.h"

namespace zerith {

Result<std::vector<Token>> tokenize(std::string_view) { return fail_with("The lexer is not built yet."); }

}  // namespace zerith
