// Functions a host supplies to a session under a declared signature.
#pragma once

#include <string>
#include <string_view>

#include "engine/session/session.h"

namespace zerith {

// Registers `call` as `name` with the signature text "fn(decimal, int) -> decimal".
// The name follows the rules of a `fn` declaration; the checker holds calls to
// the signature, `call` receives arguments of the declared types, and what it
// returns must have the declared result type (a whole number may stand for a
// decimal). On failure the session is unchanged.
Result<void> define_host_function(Calculator& session, std::string_view name, std::string_view signature,
                                  EagerImpl call);

}  // namespace zerith
