/*
 * Builds the list behind _function_docs(): one dict per registered reference text, with the same
 * eight string keys in every dict. Built-ins come first, only those whose spec has no shape,
 * sorted by name; then each module's functions in the order module_docs() gives them. Each dict is
 * made by append_entry from a list of Fields, where text_or_none decides between str and None.
 * PyRef owns every intermediate object, so any early return on failure releases the half-built
 * dict and list and leaves the Python error set.
 */
#include "python_bindings/function_docs.h"

#include <algorithm>
#include <string_view>

#include "engine/evaluator/module_docs.h"
#include "engine/functions/registry.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

namespace {

// With none_when_empty set, an empty view gives None instead of ""; otherwise the bytes become a
// str, which fails with an error set when they are not valid UTF-8.
PyObject* text_or_none(std::string_view text, bool none_when_empty) {
    if (none_when_empty && text.empty()) Py_RETURN_NONE;
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// One key of an entry and its text; none_when_empty is set only where an empty text should read as
// None.
struct Field {
    const char* key;
    std::string_view text;
    bool none_when_empty = false;
};

// One dict per function; false with a Python error set when that fails.
bool append_entry(PyObject* list, std::initializer_list<Field> fields) {
    // Because PyRef releases the dict on every early return, a failing field leaves nothing
    // half-added to the list.
    PyRef entry(PyDict_New());
    if (!entry) return false;
    for (const Field& field : fields) {
        PyRef value(text_or_none(field.text, field.none_when_empty));
        // PyDict_SetItemString keeps its own reference, so `value` can drop ours at the end of
        // each pass.
        if (!value || PyDict_SetItemString(entry.get(), field.key, value.get()) < 0) return false;
    }
    return PyList_Append(list, entry.get()) == 0;
}

}  // namespace

// Built-ins by name, then each module's functions in the order of its text.
// `module` and `summary` are None for built-ins; `family` is the reference
// section a built-in belongs to.
PyObject* function_docs(PyObject*, PyObject*) {
    PyRef list(PyList_New(0));
    if (!list) return nullptr;
    const SpecMap& builtins = *builtin_functions();
    std::vector<std::string_view> names;
    for (const auto& [name, spec] : builtins)
        if (!spec->shape) names.push_back(name);
    // Sorting the views compares bytes, so the order does not depend on the map's iteration order.
    std::sort(names.begin(), names.end());
    for (std::string_view name : names) {
        const FunctionDoc& doc = builtins.at(std::string(name))->doc;
        if (!append_entry(list.get(), {{"module", {}, true}, {"summary", {}, true}, {"name", name},
                                       {"family", doc.family}, {"signature", doc.signature},
                                       {"description", doc.description}, {"example", doc.example},
                                       {"result", doc.result}}))
            return nullptr;
    }
    for (const ModuleDoc& module : module_docs()) {
        for (const ModuleFunctionDoc& doc : module.functions) {
            // Module functions get an empty str for family, not None, because none_when_empty
            // defaults to false.
            if (!append_entry(list.get(), {{"module", module.name}, {"summary", module.summary},
                                           {"name", doc.name}, {"family", {}}, {"signature", doc.signature},
                                           {"description", doc.description}, {"example", doc.example},
                                           {"result", doc.result}}))
                return nullptr;
        }
    }
    // The caller receives the list's only reference.
    return list.release();
}

}  // namespace zerith::bindings
