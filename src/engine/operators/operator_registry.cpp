#include "engine/operators/operator_registry.h"

namespace zerith {

// The operator table arrives with the arithmetic; until then nothing resolves.
std::optional<ResolvedBinary> resolve_binary(std::string_view, const Type&, const Type&) { return std::nullopt; }
std::optional<ResolvedUnary> resolve_unary(std::string_view, const Type&) { return std::nullopt; }

}  // namespace zerith
