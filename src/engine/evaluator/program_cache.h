// The process-wide cache of compiled scripts. A hit skips lexing, parsing and
// checking; everything a call observes is the same with or without it.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/evaluator/compiled_script.h"

namespace zerith {

// Identifies what a function table holds beyond the built-ins and which
// modules are imported: 0 for a fresh table, a new number whenever a session
// declares or imports something. Equal numbers mean equal checks.
uint64_t next_declarations_version();

// The compiled script for `source` against the types of `variables`, from the
// cache when the same source met the same names, types and declarations
// before. A table with a module loader is never cached: the loader may answer
// differently next time.
CompiledPtr cached_compile(std::string_view source, const VariableFrame& variables, const FunctionTable& functions,
                           uint64_t declarations_version, const ModuleLoader* loader,
                           const ModuleSet* already_imported);

struct ProgramCacheStats {
    uint64_t hits = 0;
    uint64_t misses = 0;
    uint64_t entries = 0;
    uint64_t bytes = 0;
};
ProgramCacheStats program_cache_stats();
// Empties the cache and turns it on or off (tests compare both roads).
void configure_program_cache(bool enabled);

}  // namespace zerith
