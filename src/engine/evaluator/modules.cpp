/*
 * Runs an import for a script. import_at_depth marks the name as imported, fetches its text from
 * the built-ins or the loader, and parses it. It hands each statement to run_module_statement,
 * which registers declarations into the shared ModuleImport and recurses for nested imports. An
 * error raised inside a module is rewrapped at each level with that module's name and its line and
 * column.
 */
#include "engine/evaluator/modules.h"

#include <algorithm>

#include "engine/evaluator/module_texts.h"
#include "engine/parser/parser.h"
#include "engine/user_functions/declarations.h"

namespace zerith {

namespace {

// Loader modules could import one another without end; each level costs stack.
constexpr size_t MAX_IMPORT_DEPTH = 64;

// Built-in names are checked first, so the loader is never asked for them. The loader answers with
// a failure, a not-found, or a text capped at MAX_SOURCE_BYTES.
Result<std::string> module_source(const std::string& name, uint64_t position, const ModuleLoader* loader) {
    if (auto text = builtin_module_text(name)) return std::string(*text);
    if (!loader)
        return fail_with("Unknown module " + quote_name(name) + ". Available: " + std::string(BUILTIN_MODULE_NAMES) +
                             ".",
                         position);
    ModuleAnswer answer = (*loader)(name);
    if (auto* failure = std::get_if<ModuleFailure>(&answer))
        return fail_with("Couldn't load module " + quote_name(name) + ": " + failure->message, position);
    if (std::holds_alternative<ModuleNotFound>(answer))
        return fail_with("Unknown module " + quote_name(name) + ". Built-in modules: " +
                             std::string(BUILTIN_MODULE_NAMES) + "; and no project module has that name.",
                         position);
    auto& text = std::get<std::string>(answer);
    if (text.size() > MAX_SOURCE_BYTES)
        return fail_with("The " + quote_name(name) + " module is too long.", position);
    return std::move(text);
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// " (line L, column C)" of a byte offset in the module's text; columns count characters.
std::string location(std::string_view text, std::optional<uint64_t> position) {
    if (!position) return "";
    size_t end = std::min<uint64_t>(*position, text.size());
    if (end < text.size() && is_continuation_byte(text[end])) end = 0;
    size_t line = 1, column = 1;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if (!is_continuation_byte(text[i])) {
            ++column;
        }
    }
    return " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

Result<void> run_module_statement(const Statement& statement, ModuleImport& into, size_t depth);

Result<void> import_at_depth(const std::string& name, uint64_t position, ModuleImport& into, size_t depth) {
    // The name is recorded before loading, so a repeated import returns at once and a cycle of
    // imports stops at its second visit.
    if (!into.imported.insert(name).second) return {};
    TRY(std::string text, module_source(name, position, into.loader));
    auto run = [&]() -> Result<void> {
        // Checking depth inside run means this error, too, is prefixed with the module name.
        if (depth >= MAX_IMPORT_DEPTH) return fail_with("Modules import each other too deeply.");
        TRY(std::vector<Statement> statements, parse_script(text));
        for (const auto& statement : statements) TRY_VOID(run_module_statement(statement, into, depth));
        return {};
    };
    auto done = run();
    if (done) return {};
    const ExpressionError& inner = done.error();
    // inner.position is an offset in this module's text. The new error carries position, which
    // lies in the importer's text, so the level above turns it into its own line and column.
    return fail_with("in module " + quote_name(name) + location(text, inner.position) + ": " + inner.message,
                     position);
}

Result<void> run_module_statement(const Statement& statement, ModuleImport& into, size_t depth) {
    // Module functions never see the importing script's variables.
    static const TypeMap no_variables;
    // Only declarations and imports may appear; a bare expression or a let fails.
    if (std::holds_alternative<ExpressionStmt>(statement))
        return fail_with("A module may only declare functions, types and imports, not a bare expression.");
    if (const auto* let = std::get_if<LetStmt>(&statement))
        return fail_with("A module may only declare functions, types and imports, not a `let`.", let->position);
    if (const auto* nested = std::get_if<ImportStmt>(&statement))
        return import_at_depth(nested->module, nested->position, into, depth + 1);
    return register_declaration(statement, into.functions, into.declared, no_variables);
}

}  // namespace

Result<void> import_module(const std::string& name, uint64_t position, ModuleImport& into) {
    return import_at_depth(name, position, into, 0);
}

}  // namespace zerith
