// The one road by which source text is evaluated or checked.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "engine/functions/registry.h"

namespace zerith {

inline constexpr size_t MAX_SOURCE_BYTES = 65536;

struct Evaluated {
    Value value;
    Type type;
    // Names used, sorted, distinct; shared with the compiled script, so a run copies none.
    std::shared_ptr<const std::vector<std::string>> variables;
    std::optional<std::string> assigned; // the last statement's let name
    VariableFrame bindings;              // every let of the run
    SpecMap functions;                   // everything declared or imported
    std::vector<std::string> imported;   // modules this run imported
};

using ModuleSet = std::unordered_set<std::string>;

struct ModuleNotFound {};
struct ModuleFailure { std::string message; };
// Source text, no such module, or a failure text.
using ModuleAnswer = std::variant<std::string, ModuleNotFound, ModuleFailure>;
using ModuleLoader = std::function<ModuleAnswer(std::string_view name)>;

// Parses a script, refusing sources over MAX_SOURCE_BYTES first.
Result<std::vector<Statement>> parse_source(std::string_view source);

// The simple road: each statement is checked just before it runs. It is the
// reference the compiled road (compiled_script.h) is tested against.
// `already_imported` names modules a session imported earlier: importing one
// of them again is a no-op, as within one run.
Result<Evaluated> run_script_with(std::string_view source, VariableFrame variables,
                                  FunctionTable functions, const ModuleLoader* loader,
                                  const ModuleSet* already_imported = nullptr);

}  // namespace zerith
