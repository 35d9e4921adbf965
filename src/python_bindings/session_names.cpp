#include "python_bindings/session_names.h"

#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "engine/casts/casts.h"
#include "engine/evaluator/module_texts.h"
#include "engine/parser/parser.h"
#include "platform/ascii_case.h"
#include "python_bindings/arguments.h"
#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

namespace {

// Steals `item`; false (with a Python error set) when it is null or cannot be appended.
bool append_owned(PyObject* list, PyObject* item) {
    PyRef owned(item);
    return owned && PyList_Append(list, owned.get()) == 0;
}

template <class Texts>
PyObject* text_list(const Texts& texts) {
    PyRef list(PyList_New(0));
    if (!list) return nullptr;
    for (const auto& text : texts)
        if (!append_owned(list.get(), new_text(std::string(text)))) return nullptr;
    return list.release();
}

std::vector<std::string_view> module_names() {
    std::vector<std::string_view> names;
    std::string_view rest = BUILTIN_MODULE_NAMES;
    while (!rest.empty()) {
        size_t comma = rest.find(", ");
        names.push_back(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
    return names;
}

PyObject* vocabulary(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (!bind_fastcall(Signature{"_vocabulary", {}, 0}, args, nargs, kwnames, {})) return nullptr;
    PyRef keywords(text_list(reserved_words()));
    PyRef modules(text_list(module_names()));
    // Cast targets as source spells them: `x::DECIMAL`.
    std::vector<std::string> targets = cast_targets();
    for (std::string& target : targets) target = ascii_upper(target);
    PyRef casts(text_list(targets));
    if (!keywords || !modules || !casts) return nullptr;
    return Py_BuildValue("{sOsOsO}", "keywords", keywords.get(), "modules", modules.get(), "casts",
                         casts.get());
}

// ("fn", "area"), ("import", "finance"), ...; kind null for a statement that
// does more than declare.
std::pair<const char*, std::string> declared(const Statement& statement) {
    return std::visit(
        [](const auto& s) -> std::pair<const char*, std::string> {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, FnDef>) return {"fn", s.name};
            if constexpr (std::is_same_v<S, StructDef>) return {"struct", s.name};
            if constexpr (std::is_same_v<S, EnumDef>) return {"enum", s.name};
            if constexpr (std::is_same_v<S, ImplBlock>) return {"impl", s.target};
            if constexpr (std::is_same_v<S, ImportStmt>) return {"import", s.module};
            return {nullptr, {}};
        },
        statement);
}

// [(kind, name), ...] when every statement of the source only declares or
// imports; None otherwise, and for a source that does not parse.
PyObject* declarations(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Signature signature{"_declarations", {"source"}, 1};
    PyObject* given[1] = {};
    if (!bind_fastcall(signature, args, nargs, kwnames, given)) return nullptr;
    auto source = text_argument(signature, 0, given[0]);
    if (!source) return nullptr;
    auto statements = parse_script(*source);
    if (!statements || statements->empty()) Py_RETURN_NONE;
    PyRef list(PyList_New(0));
    if (!list) return nullptr;
    for (const Statement& statement : *statements) {
        auto [kind, name] = declared(statement);
        if (!kind) Py_RETURN_NONE;
        if (!append_owned(list.get(), Py_BuildValue("(ss)", kind, name.c_str()))) return nullptr;
    }
    return list.release();
}

}  // namespace

PyObject* function_list(const FunctionTable& functions) {
    // A session's own entry replaces a built-in of the same name.
    std::map<std::string, const FunctionSpec*> sorted;
    for (const auto& [name, spec] : *builtin_functions()) sorted[name] = spec.get();
    for (const auto& [name, spec] : functions.own_entries()) sorted[name] = spec.get();
    PyRef list(PyList_New(0));
    if (!list) return nullptr;
    for (const auto& [name, spec] : sorted) {
        if (spec->shape) continue;  // struct and enum markers are types, not functions
        std::string signature = spec->signature ? spec->signature->text() : std::string();
        PyObject* item = Py_BuildValue("(ssz)", name.c_str(), arity_text(*spec).c_str(),
                                       spec->signature ? signature.c_str() : nullptr);
        if (!append_owned(list.get(), item)) return nullptr;
    }
    return list.release();
}

PyMethodDef* session_name_functions() {
    // Built on first call: the casted function pointers rule out constant initialisation.
    static PyMethodDef functions[] = {
        {"_vocabulary", guarded_method<vocabulary>(), FASTCALL_KEYWORDS, nullptr},
        {"_declarations", guarded_method<declarations>(), FASTCALL_KEYWORDS, nullptr},
        {nullptr, nullptr, 0, nullptr},
    };
    return functions;
}

}  // namespace zerith::bindings
