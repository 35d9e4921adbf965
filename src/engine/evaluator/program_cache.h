// The process-wide cache of compiled scripts. A hit skips lexing, parsing and
// checking; everything a call observes is the same with or without it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/evaluator/compiled_script.h"
#include "engine/evaluator/straight_line.h"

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

// A cached script whose variables all have flat kinds, as it is found again
// by its source alone: variables of exactly these names and kinds have the
// key it is cached under, so a call that has them skips writing the key.
struct WarmScript {
    std::string source;
    uint64_t declarations_version;
    CompiledPtr script;
    std::vector<std::string> names;  // distinct, in the frame's order
    std::vector<uint32_t> kinds;     // flat_kind of each, none 0
    std::optional<StraightLine> steps;  // a single expression that lowers, its inputs `names`
};
using WarmPtr = std::shared_ptr<const WarmScript>;

// The script last cached for `source` and `declarations_version` with
// variables of flat kinds, when `names` (distinct, in the frame's order) and
// `kinds` are exactly its own; none otherwise, and a caller then asks
// cached_compile. Scripts compiled with a module loader are never found.
// Each thread keeps the few it found last and tries them first, without the
// lock (they stay alive while it keeps them, even once the cache drops them).
WarmPtr cached_warm(std::string_view source, uint64_t declarations_version, std::span<const std::string_view> names,
                    std::span<const uint32_t> kinds);
// The same for the names and kinds of `variables`; none when one of them
// is not of a flat kind.
WarmPtr cached_warm(std::string_view source, uint64_t declarations_version, const VariableFrame& variables);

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
