#include "engine/parser/parser.h"

namespace zerith {

Result<std::vector<Statement>> parse_script(std::string_view) { return fail_with("The parser is not built yet."); }

}  // namespace zerith
