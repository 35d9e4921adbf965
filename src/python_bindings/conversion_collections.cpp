/*
 * Converts Python lists and tuples to engine arrays, pandas DataFrames and pyarrow Tables to
 * engine tables, and timedeltas to durations. A list either comes from a ready-made lane or is
 * converted item by item from a tuple snapshot, with its first item fixing the element type. A
 * frame goes through zerith._inputs.table_columns, whose (name, type, cells) triples are built
 * into columns from bulk buffers or cell by cell. A thread-local ListPath tracks nesting depth and
 * the indices of a failure, so the outermost list can put the whole item path in front of the
 * error text.
 */
#include "python_bindings/conversion_collections.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/user_functions/annotations.h"
#include "engine/values/collection.h"
#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"
#include "python_bindings/conversion.h"
#include "python_bindings/conversion_columns.h"
#include "python_bindings/list_lanes.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

namespace {

// Lists inside lists deeper than any array type a script could spell.
constexpr int MAX_LIST_DEPTH = 64;

// The nesting of the list being converted and, while a failure unwinds, the
// indices that led to it, innermost first; the outermost list names them all.
struct ListPath {
    // How many sequence_to_array calls are active on this thread; the outermost list sees 1.
    int depth = 0;
    // Each failing level pushes its index as the failure unwinds, so the innermost index comes
    // first.
    std::vector<Py_ssize_t> failed_at;
};
// Thread-local, so conversions on different threads keep separate paths.
thread_local ListPath list_path;

// Raises the depth for the lifetime of one sequence_to_array call and lowers it on every return.
struct DepthGuard {
    DepthGuard() { ++list_path.depth; }
    ~DepthGuard() { --list_path.depth; }
};

// True when the object's class is `module.name` or derives from it, without
// importing the module: an object of that class means it is loaded already.
std::optional<bool> is_instance_of(PyObject* object, const char* module, const char* name) {
    // Looks in sys.modules only. A module that is not loaded gives false without importing it, and
    // a missing class attribute is cleared and also gives false.
    PyRef loaded = PyRef::borrow(PyDict_GetItemString(PyImport_GetModuleDict(), module));
    if (!loaded) return false;
    PyRef cls(PyObject_GetAttrString(loaded.get(), name));
    if (!cls) {
        PyErr_Clear();
        return false;
    }
    const int matches = PyObject_IsInstance(object, cls.get());
    if (matches < 0) return std::nullopt;
    return matches == 1;
}

// Puts `context` before the text of a pending ZerithError; any other
// exception (MemoryError, KeyboardInterrupt ...) passes through untouched.
void add_context(const std::string& context) {
    // Only a pending ZerithError is rewritten: its str() text is read, and a new ZerithError is
    // raised with the context in front, replacing the old one. If the text cannot be read, the
    // function returns without raising again.
    PyObject* cls = zerith_error_class();
    if (!cls || !PyErr_ExceptionMatches(cls)) return;
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef held_type(type), held_value(value), held_traceback(traceback);
    PyRef text(value ? PyObject_Str(value) : nullptr);
    Py_ssize_t size = 0;
    const char* utf8 = text ? PyUnicode_AsUTF8AndSize(text.get(), &size) : nullptr;
    if (!utf8) return;
    raise_zerith_message(context + std::string(utf8, static_cast<size_t>(size)));
}

// "Item 2 of the list: ", or "Item [2][0] of the list: " inside a nested one;
// takes the recorded indices.
std::string item_path(const std::string& kind) {
    // std::exchange empties the record for the next failure. The indices are read from outermost
    // to innermost: a recorded [0, 2] gives "Item [2][0] of the list: ".
    std::vector<Py_ssize_t> path = std::exchange(list_path.failed_at, {});
    if (path.size() == 1) return "Item " + std::to_string(path.front()) + " of the " + kind + ": ";
    std::string text = "Item ";
    for (auto index = path.rbegin(); index != path.rend(); ++index) text += "[" + std::to_string(*index) + "]";
    return text + " of the " + kind + ": ";
}

std::optional<Value> sequence_to_array(PyObject* object) {
    // Checked before the guard, so a list with 64 lists around it is refused, and the depth
    // counter stays balanced.
    if (list_path.depth >= MAX_LIST_DEPTH) {
        raise_zerith_message("Can't convert a list nested more than " + std::to_string(MAX_LIST_DEPTH) +
                             " deep to a zerith array.");
        return std::nullopt;
    }
    DepthGuard depth;
    // When plain_items_lane gives a lane, the element type comes from the first cell, and no item
    // goes through py_to_value.
    if (CellsPtr lane = plain_items_lane(object)) {
        Type element = type_of(lane->at(0));
        auto array = Array::make(std::move(lane), std::move(element));
        if (!array) {
            raise_zerith_error(array.error());
            return std::nullopt;
        }
        return make_value(std::move(*array));
    }
    // A snapshot: converting an element may run Python code that changes the list.
    PyRef items(PySequence_Tuple(object));
    if (!items) return std::nullopt;
    const Py_ssize_t count = PyTuple_Size(items.get());
    const std::string kind = type_name(object);
    // Refused because the element type is taken from an element and there is none.
    if (count == 0) {
        raise_zerith_message("Can't convert an empty " + kind +
                             " to a zerith array: it has no element to take the type from.");
        return std::nullopt;
    }
    std::vector<Value> values;
    values.reserve(static_cast<size_t>(count));
    std::optional<Type> element;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyRef item = PyRef::borrow(PyTuple_GetItem(items.get(), i));
        auto value = py_to_value(item.get());
        if (!value) {
            // Every level records its index. Only the outermost one, at depth 1, turns the record
            // into context, so a nested failure gets a single full path.
            list_path.failed_at.push_back(i);
            if (list_path.depth == 1) add_context(item_path(kind));
            return std::nullopt;
        }
        // The first item fixes the type, and a later item of another type is refused, naming both
        // indices and type texts.
        if (!element) {
            element = type_of(*value);
        } else if (!has_type(*value, *element)) {
            raise_zerith_message("Can't convert a " + kind + " of mixed types to a zerith array: item 0 is " +
                                 element->text() + ", item " + std::to_string(i) + " is " + type_of(*value).text() +
                                 ".");
            return std::nullopt;
        }
        values.push_back(std::move(*value));
    }
    // Array::make can still refuse the values; its error is raised through raise_zerith_error.
    auto array = Array::make(std::move(values), std::move(*element));
    if (!array) {
        raise_zerith_error(array.error());
        return std::nullopt;
    }
    return make_value(std::move(*array));
}

// Anything other than str raises TypeError. A str whose UTF-8 fails keeps its own error.
std::optional<std::string> text_of(PyObject* object) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_Check(object) ? PyUnicode_AsUTF8AndSize(object, &size) : nullptr;
    if (!utf8) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "a column name must be str");
        return std::nullopt;
    }
    return std::string(utf8, static_cast<size_t>(size));
}

// One (name, type text or None, cells) triple from zerith._inputs.
bool append_column(PyObject* triple, const std::string& source, std::vector<std::pair<std::string, Type>>& schema,
                   std::vector<CellsPtr>& columns) {
    // The triple is held by a reference of its own while it is parsed. PyArg_ParseTuple needs
    // exactly three items.
    PyRef held = PyRef::borrow(triple);
    PyObject *name_object = nullptr, *type_object = nullptr, *cells = nullptr;
    if (!PyArg_ParseTuple(held.get(), "OOO", &name_object, &type_object, &cells)) return false;
    auto name = text_of(name_object);
    if (!name) return false;
    const std::string where = "Column " + quote_name(*name) + " of the " + source;
    std::optional<Type> type;
    // None leaves the type open, to be taken from the first cell.
    if (type_object != Py_None) {
        auto type_text = text_of(type_object);
        if (!type_text) return false;
        auto parsed = parse_type_text(*type_text);
        if (!parsed) {
            raise_zerith_message(where + ": " + parsed.error().message);
            return false;
        }
        type = std::move(*parsed);
    }
    // A tuple means bulk buffers, whose type must be declared. column_from_buffers reports the
    // failing row so that it can be named in the context.
    if (PyTuple_Check(cells)) {
        if (!type) {
            PyErr_SetString(PyExc_TypeError, "a column handed over in bulk must name its type");
            return false;
        }
        Py_ssize_t failed_row = -1;
        auto column = column_from_buffers(cells, failed_row);
        if (!column) {
            if (failed_row >= 0) add_context(where + ", row " + std::to_string(failed_row) + ": ");
            return false;
        }
        // One kind of buffer makes one type of value; the table takes the column unchecked.
        if ((*column)->size() > 0 && !has_type((*column)->at(0), *type)) {
            PyErr_Format(PyExc_TypeError, "a column of %s can't be declared %s", type_of((*column)->at(0)).text().c_str(),
                         type->text().c_str());
            return false;
        }
        schema.emplace_back(std::move(*name), std::move(*type));
        columns.push_back(std::move(*column));
        return true;
    }
    // Any shape other than a list or a tuple is a TypeError.
    if (!PyList_Check(cells)) {
        PyErr_SetString(PyExc_TypeError, "a column's cells must be a list or a tuple of buffers");
        return false;
    }
    std::vector<Value> values;
    values.reserve(static_cast<size_t>(PyList_Size(cells)));
    // The list size is read again on every pass, and each cell is held by a reference of its own
    // before py_to_value runs.
    for (Py_ssize_t row = 0; row < PyList_Size(cells); ++row) {
        PyRef cell = PyRef::borrow(PyList_GetItem(cells, row));
        const std::string at = where + ", row " + std::to_string(row);
        // Blank cells are refused by name rather than converted to Blank.
        if (cell.get() == Py_None) {
            raise_zerith_message(at + ", is empty; a table's cells cannot be blank.");
            return false;
        }
        auto value = py_to_value(cell.get());
        if (!value) {
            add_context(at + ": ");
            return false;
        }
        // With no declared type, the first cell's type becomes the column's type.
        if (!type) type = type_of(*value);
        if (!has_type(*value, *type)) {
            raise_zerith_message(at + ", is " + type_of(*value).text() + " in a column of " + type->text() + ".");
            return false;
        }
        values.push_back(std::move(*value));
    }
    // Only a list with no cells and no declared type reaches this point; a declared type allows an
    // empty column.
    if (!type) {
        raise_zerith_message(where + " has no values to take its type from.");
        return false;
    }
    schema.emplace_back(std::move(*name), std::move(*type));
    columns.push_back(Cells::of(std::move(values)));
    return true;
}

std::optional<Value> frame_to_table(PyObject* object, const std::string& source) {
    // The module is imported on each call, and failures pass through.
    PyRef inputs(PyImport_ImportModule("zerith._inputs"));
    if (!inputs) return std::nullopt;
    PyRef triples(PyObject_CallMethod(inputs.get(), "table_columns", "O", object));
    if (!triples) return std::nullopt;
    if (!PyList_Check(triples.get())) {
        PyErr_SetString(PyExc_TypeError, "zerith._inputs.table_columns must return a list");
        return std::nullopt;
    }
    std::vector<std::pair<std::string, Type>> schema;
    std::vector<CellsPtr> columns;
    for (Py_ssize_t i = 0; i < PyList_Size(triples.get()); ++i) {
        if (!append_column(PyList_GetItem(triples.get(), i), source, schema, columns)) return std::nullopt;
    }
    // Table::make can still refuse the columns together; its error is raised through
    // raise_zerith_error.
    auto table = Table::make(std::move(schema), std::move(columns));
    if (!table) {
        raise_zerith_error(table.error());
        return std::nullopt;
    }
    return make_value(std::move(*table));
}

}  // namespace

// handled starts true, so each error below counts as this function's own. It is set false only
// when the object is none of these kinds. The frame class name ("DataFrame" or "Table") becomes
// the source text in column error messages.
std::optional<Value> py_collection_to_value(PyObject* object, bool& handled) {
    handled = true;
    if (PyList_Check(object) || PyTuple_Check(object)) return sequence_to_array(object);
    static constexpr std::pair<const char*, const char*> FRAMES[] = {{"pandas", "DataFrame"}, {"pyarrow", "Table"}};
    for (auto [module, name] : FRAMES) {
        auto matches = is_instance_of(object, module, name);
        // An exception from the isinstance check is returned with handled still true.
        if (!matches) return std::nullopt;
        if (*matches) return frame_to_table(object, name);
    }
    auto timedelta = is_instance_of(object, "datetime", "timedelta");
    if (!timedelta) return std::nullopt;
    if (*timedelta) {
        auto duration = py_timedelta_to_duration(object);
        if (!duration) return std::nullopt;
        return Value(*duration);
    }
    handled = false;
    return std::nullopt;
}

}  // namespace zerith::bindings
