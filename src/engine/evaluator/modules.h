// `import "name"`: runs a module's declarations into a run's function table.
#pragma once

#include "engine/evaluator/script_runner.h"

namespace zerith {

struct ModuleImport {
    FunctionTable& functions;   // receives the module's declarations
    SpecMap* declared;          // receives them too, when given (not when only checking)
    ModuleSet& imported;        // modules already imported; a second import is a no-op
    const ModuleLoader* loader; // asked for names that are not built in
};

// Errors carry `position`, the import statement's place in the importing text.
Result<void> import_module(const std::string& name, uint64_t position, ModuleImport& into);

}  // namespace zerith
