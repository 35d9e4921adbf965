/*
 * Exposes the table editor to Python. build_table checks its schema and rows arguments, turns them
 * into a TableEditorState, calls table_from_editor_state and returns a dict of table and errors.
 * parse_schema_spec returns a spec's columns in the same dict shape, and editor_types lists the
 * column-type choices. Argument texts are read with texts_of and text_lists_of, which reject str
 * and bytes as sequences and name the failing item in their TypeError. Results are put together
 * with new_dict, which takes ownership of every value it is given. The method tables are built
 * once and returned for the module to register.
 */
#include "python_bindings/workbench_functions.h"

#include <optional>
#include <string>
#include <vector>

#include "python_bindings/arguments.h"
#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"
#include "python_bindings/conversion.h"
#include "python_bindings/py_ref.h"
#include "python_bindings/testing_hooks.h"
#include "table_workbench/editor_state.h"
#include "table_workbench/formula_text.h"

namespace zerith::bindings {

namespace {

// The argument names are indexed by position in text_lists_of to name an argument in error
// messages.
const Signature BUILD_TABLE{"build_table", {"schema", "rows"}, 2};
const Signature PARSE_SCHEMA_SPEC{"parse_schema_spec", {"spec"}, 1};

// A str is a sequence too, but of characters: never what an editor state means.
bool is_list_like(PyObject* object) {
    // bytes and bytearray are excluded for the same reason.
    return PySequence_Check(object) && !PyUnicode_Check(object) && !PyBytes_Check(object) &&
           !PyByteArray_Check(object);
}

// The texts of a sequence of str; nullopt with TypeError naming `what` otherwise.
std::optional<std::vector<std::string>> texts_of(PyObject* sequence, const std::string& what) {
    if (!is_list_like(sequence)) {
        PyErr_Format(PyExc_TypeError, "build_table() %s must be a sequence of str, not %s", what.c_str(),
                     type_name(sequence).c_str());
        return std::nullopt;
    }
    // A negative size means the size lookup raised, and its error stays set.
    Py_ssize_t size = PySequence_Size(sequence);
    if (size < 0) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
        // PySequence_GetItem returns a new reference and can run the sequence's own __getitem__.
        PyRef item(PySequence_GetItem(sequence, i));
        if (!item) return std::nullopt;
        // PyUnicode_Check also accepts str subclasses.
        if (!PyUnicode_Check(item.get())) {
            PyErr_Format(PyExc_TypeError, "build_table() %s must hold only str, not %s", what.c_str(),
                         type_name(item.get()).c_str());
            return std::nullopt;
        }
        Py_ssize_t length = 0;
        // Null, with the encoding error set, for a str holding lone surrogates.
        const char* text = PyUnicode_AsUTF8AndSize(item.get(), &length);
        if (!text) return std::nullopt;
        texts.emplace_back(text, static_cast<size_t>(length));
    }
    return texts;
}

// Each item of `sequence` as a list of texts.
std::optional<std::vector<std::vector<std::string>>> text_lists_of(PyObject* sequence, size_t argument,
                                                                   const char* expected) {
    if (!is_list_like(sequence)) {
        raise_bad_argument(BUILD_TABLE, argument, expected, sequence);
        return std::nullopt;
    }
    Py_ssize_t size = PySequence_Size(sequence);
    if (size < 0) return std::nullopt;
    // The argument's name, used in messages such as "argument 'rows' item 2".
    const char* name = BUILD_TABLE.names.begin()[argument];
    std::vector<std::vector<std::string>> lists;
    lists.reserve(static_cast<size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
        PyRef item(PySequence_GetItem(sequence, i));
        if (!item) return std::nullopt;
        // Each item must itself be a non-text sequence of str; a str item such as "abc" fails
        // is_list_like inside texts_of.
        auto texts = texts_of(item.get(), std::string("argument '") + name + "' item " + std::to_string(i));
        if (!texts) return std::nullopt;
        lists.push_back(std::move(*texts));
    }
    return lists;
}

std::optional<TableEditorState> read_editor_state(PyObject* schema, PyObject* rows) {
    auto triples = text_lists_of(schema, 0, "a sequence of (name, type, formula) triples");
    if (!triples) return std::nullopt;
    TableEditorState state;
    for (size_t i = 0; i < triples->size(); ++i) {
        auto& triple = (*triples)[i];
        // Each entry needs exactly three texts, name, type and formula; a two-item entry raises
        // TypeError ending in "not 2 values".
        if (triple.size() != 3) {
            PyErr_Format(PyExc_TypeError,
                         "build_table() argument 'schema' item %zu must be a (name, type, formula) triple, "
                         "not %zu values",
                         i, triple.size());
            return std::nullopt;
        }
        state.schema.push_back(SchemaEntry{std::move(triple[0]), std::move(triple[1]), std::move(triple[2])});
    }
    auto row_texts = text_lists_of(rows, 1, "a sequence of sequences of str");
    if (!row_texts) return std::nullopt;
    // Row widths are not checked here; table_from_editor_state reports each row whose count
    // differs from the schema.
    state.rows = std::move(*row_texts);
    return state;
}

// Fills a new dict from (key, new reference) pairs, in order.
PyObject* new_dict(std::initializer_list<std::pair<const char*, PyObject*>> items) {
    // Every value is taken over before any check, so each new reference is released whatever
    // fails. A null value means its creation raised, and that error is returned.
    std::vector<PyRef> values;
    for (const auto& item : items) values.emplace_back(item.second);
    for (const PyRef& value : values)
        if (!value) return nullptr;
    PyRef dict(PyDict_New());
    if (!dict) return nullptr;
    size_t i = 0;
    for (const auto& item : items)
        if (PyDict_SetItemString(dict.get(), item.first, values[i++].get()) < 0) return nullptr;
    return dict.release();
}

PyObject* problems_to_py(const std::vector<ValidationError>& problems) {
    PyRef list(PyList_New(0));
    if (!list) return nullptr;
    for (const ValidationError& problem : problems) {
        // A table-wide problem has no row and becomes -1.
        long long row = problem.row ? static_cast<long long>(*problem.row) : -1;
        PyRef entry(new_dict({
            {"row", PyLong_FromLongLong(row)},
            {"column", PyLong_FromUnsignedLongLong(problem.column)},
            {"message", new_text(problem.message)},
        }));
        if (!entry || PyList_Append(list.get(), entry.get()) < 0) return nullptr;
    }
    return list.release();
}

PyObject* build_table(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* given[2] = {};
    if (!bind_fastcall(BUILD_TABLE, args, nargs, kwnames, given)) return nullptr;
    auto state = read_editor_state(given[0], given[1]);
    if (!state) return nullptr;
    // Validation problems come back as data in the dict; only argument or conversion failures
    // raise.
    BuildOutcome outcome = table_from_editor_state(*state);
    if (const Table* table = std::get_if<Table>(&outcome))
        return new_dict({{"table", value_to_py(make_value(*table))}, {"errors", PyList_New(0)}});
    // Py_NewRef is needed because new_dict takes ownership of each value it is given.
    return new_dict({{"table", Py_NewRef(Py_None)},
                     {"errors", problems_to_py(std::get<std::vector<ValidationError>>(outcome))}});
}

PyObject* parse_schema_spec_py(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* given[1] = {};
    if (!bind_fastcall(PARSE_SCHEMA_SPEC, args, nargs, kwnames, given)) return nullptr;
    auto spec = text_argument(PARSE_SCHEMA_SPEC, 0, given[0]);
    if (!spec) return nullptr;
    auto schema = parse_schema_spec(*spec);
    if (!schema) {
        // The spec is passed as the source text of the raised error.
        raise_zerith_error(schema.error(), *spec);
        return nullptr;
    }
    PyRef columns(PyList_New(0));
    if (!columns) return nullptr;
    for (const SchemaEntry& entry : *schema) {
        PyRef column(new_dict({
            {"name", new_text(entry.name)},
            {"type", new_text(entry.type)},
            {"formula", new_text(entry.formula)},
        }));
        if (!column || PyList_Append(columns.get(), column.get()) < 0) return nullptr;
    }
    // release hands the list's reference over to new_dict, which now owns it.
    return new_dict({{"schema", columns.release()}, {"rows", PyList_New(0)}});
}

PyObject* editor_types(PyObject*, PyObject*) {
    PyRef list(PyList_New(0));
    if (!list) return nullptr;
    for (std::string_view type : EDITOR_TYPES) {
        std::string text(type);
        // key and label carry the same text.
        PyRef entry(new_dict({{"key", new_text(text)}, {"label", new_text(text)}}));
        if (!entry || PyList_Append(list.get(), entry.get()) < 0) return nullptr;
    }
    return list.release();
}

// _rewrite_formula(formula, column_names) -> the formula as extend() receives it.
PyObject* rewrite_formula_hook(PyObject*, PyObject* args) {
    PyObject* formula = nullptr;
    PyObject* names = nullptr;
    // The "U" format requires formula to be a str; hook_sources_fit then limits the argument sizes
    // before any text is built.
    if (!PyArg_ParseTuple(args, "UO", &formula, &names) || !hook_sources_fit(args)) return nullptr;
    Py_ssize_t length = 0;
    const char* text = PyUnicode_AsUTF8AndSize(formula, &length);
    if (!text) return nullptr;
    // names may be any non-text sequence of str.
    auto columns = texts_of(names, "hook column names");
    if (!columns) return nullptr;
    return new_text(rewrite_column_casts(std::string_view(text, static_cast<size_t>(length)), *columns));
}


}  // namespace

PyMethodDef* workbench_functions() {
    // Built on first call: the casted function pointers rule out constant initialisation.
    static PyMethodDef functions[] = {
        {"build_table", guarded_method<build_table>(), FASTCALL_KEYWORDS,
         "build_table(schema, rows)\n--\n\n"
         "Materializes a table from a schema (name, type, formula) triples and\n"
         "raw text rows — the same table-editor logic `zerith_table` and the\n"
         "original notebook's table builder (and `ZerithTableEditor` widget) use:\n"
         "literal cells are cast to their column's type, formula columns are\n"
         "computed via the engine's own `extend()`.\n\n"
         "Always returns `{\"table\": ..., \"errors\": [...]}` rather than raising:\n"
         "`ZerithTableEditor` needs the *full* list of `{row, column, message}`\n"
         "problems (row is `-1` when a problem isn't row-specific, e.g. a bad\n"
         "column name) to highlight every offending cell at once, not just\n"
         "the first."},
        {"parse_schema_spec", guarded_method<parse_schema_spec_py>(), FASTCALL_KEYWORDS,
         "parse_schema_spec(spec)\n--\n\n"
         "Parses a schema spec (\"name:type, qty:tonnage\") into the same\n"
         "`{\"schema\": [...], \"rows\": []}` shape `ZerithTableEditor.state` uses,\n"
         "for seeding a fresh empty table."},
        {"editor_types", guarded_method<editor_types>(), METH_NOARGS,
         "editor_types()\n--\n\n"
         "The type choices `ZerithTableEditor`'s column-type dropdown offers,\n"
         "as `{\"key\": ..., \"label\": ...}` pairs."},
        {nullptr, nullptr, 0, nullptr},
    };
    // The table is static, so the pointer the module registers, and its sentinel, stay valid.
    return functions;
}

}  // namespace zerith::bindings

namespace zerith::bindings {

PyMethodDef* workbench_test_hooks() {
    // A separate table, so create_module adds these hooks after the public functions.
    static PyMethodDef hooks[] = {
        {"_rewrite_formula", guarded_method<rewrite_formula_hook>(), METH_VARARGS, nullptr},
        {nullptr, nullptr, 0, nullptr},
    };
    return hooks;
}

}  // namespace zerith::bindings
