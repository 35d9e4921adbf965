// What the reference and the session's help say about the built-in modules,
// read from the module texts themselves so the two cannot disagree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zerith {

struct ModuleFunctionDoc {
    std::string module;
    std::string name;
    std::string signature;    // the fn header: "clamp(x: decimal, ...) -> decimal"
    std::string description;  // the comment above the fn, else its definition
    std::string_view example; // a call that runs after importing the module
    std::string_view result;  // what the example renders to
};

struct ModuleDoc {
    std::string name;
    std::string summary;  // the module's own opening comment
    std::vector<ModuleFunctionDoc> functions;
};

// Every built-in module in listing order. An example whose function the text
// no longer declares comes back as an entry without a signature.
std::vector<ModuleDoc> module_docs();

}  // namespace zerith
