// EvaluatedResult: what evaluate_expression returns; made only by the module.
// It keeps the engine's value and converts it to Python on first use, so a
// table on its way to to_pandas never becomes Python objects cell by cell;
// its type text and names become Python objects on first use too.
#include <memory>
#include <string>
#include <vector>

#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"
#include "python_bindings/conversion.h"
#include "python_bindings/conversion_columns.h"
#include "python_bindings/entry_functions.h"

namespace zerith::bindings {

namespace {

struct ResultObject {
    PyObject_HEAD
    PyObject* value;  // each null until first asked for
    PyObject* category;
    PyObject* variables;
    LazyResult* payload;  // null for a result restored from a pickle
};

ResultObject* result_of(PyObject* self) { return reinterpret_cast<ResultObject*>(self); }

// `slot` converted once by `convert`, borrowed; null with an error set.
template <class Convert>
PyObject* converted(PyObject*& slot, Convert convert) {
    if (slot) return slot;
    PyObject* made = convert();
    if (!made) return nullptr;
    // The conversion may have run Python code that asked for it too.
    if (slot) Py_DECREF(made);
    else slot = made;
    return slot;
}

// The converted value, borrowed; null with an error set when conversion fails.
PyObject* value_of(PyObject* self) {
    ResultObject* result = result_of(self);
    return converted(result->value, [result] { return value_to_py(result->payload->value); });
}

PyObject* category_of(PyObject* self) {
    ResultObject* result = result_of(self);
    return converted(result->category, [result] { return new_text(result->payload->type.text()); });
}

PyObject* variables_of(PyObject* self) {
    ResultObject* result = result_of(self);
    return converted(result->variables, [result] {
        static const std::vector<std::string> none;
        const auto& names = result->payload->names;
        return names_to_py(names ? *names : none);
    });
}

void result_dealloc(PyObject* self) {
    ResultObject* result = result_of(self);
    delete result->payload;
    Py_XDECREF(result->value);
    Py_XDECREF(result->category);
    Py_XDECREF(result->variables);
    release_instance(self);
}

// All three converted; false with an error set.
bool complete(PyObject* self) { return value_of(self) && category_of(self) && variables_of(self); }

PyObject* result_value(PyObject* self, void*) { return Py_XNewRef(value_of(self)); }
PyObject* result_category(PyObject* self, void*) { return Py_XNewRef(category_of(self)); }
PyObject* result_variables(PyObject* self, void*) { return Py_XNewRef(variables_of(self)); }

PyObject* result_repr(PyObject* self) {
    if (!complete(self)) return nullptr;
    ResultObject* result = result_of(self);
    return PyUnicode_FromFormat("EvaluatedResult(value=%R, category=%R, variables=%R)", result->value,
                                result->category, result->variables);
}

PyObject* result_compare(PyObject* self, PyObject* other, int op) {
    if (Py_TYPE(other) != Py_TYPE(self) || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
    if (!complete(self) || !complete(other)) return nullptr;
    PyObject* const mine[] = {result_of(self)->value, result_of(self)->category, result_of(self)->variables};
    PyObject* const theirs[] = {result_of(other)->value, result_of(other)->category, result_of(other)->variables};
    bool equal = true;
    for (size_t i = 0; i < 3 && equal; ++i) {
        const int same = PyObject_RichCompareBool(mine[i], theirs[i], Py_EQ);
        if (same < 0) return nullptr;
        equal = same == 1;
    }
    return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

// The class refuses construction from Python, so pickling goes through this
// private class method.
PyObject* result_restore(PyObject*, PyObject* args) {
    PyObject* parts[3] = {};
    if (!PyArg_UnpackTuple(args, "_restore", 3, 3, &parts[0], &parts[1], &parts[2])) return nullptr;
    return new_evaluated_result(PyRef::borrow(parts[0]), PyRef::borrow(parts[1]), PyRef::borrow(parts[2]));
}

PyObject* result_reduce(PyObject* self, PyObject*) {
    PyRef restore(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(self)), "_restore"));
    if (!restore) return nullptr;
    if (!complete(self)) return nullptr;
    ResultObject* result = result_of(self);
    return Py_BuildValue("(O(OOO))", restore.get(), result->value, result->category, result->variables);
}

// For to_pandas and to_arrow: the columns as Arrow buffers, None when the
// value is not a table, column or array or was restored from a pickle.
PyObject* result_arrow_columns(PyObject* self, PyObject*) {
    const LazyResult* payload = result_of(self)->payload;
    if (!payload) Py_RETURN_NONE;
    return columns_to_buffers(payload->value);
}

// Notebooks show this; the markup is written in Python.
PyObject* result_repr_html(PyObject* self, PyObject*) {
    PyRef notebook(PyImport_ImportModule("zerith._notebook"));
    if (!notebook) return nullptr;
    return PyObject_CallMethod(notebook.get(), "result_html", "O", self);
}

PyMethodDef RESULT_METHODS[] = {
    {"_repr_html_", guarded_method<result_repr_html>(), METH_NOARGS, nullptr},
    {"_arrow_columns", guarded_method<result_arrow_columns>(), METH_NOARGS, nullptr},
    {"_restore", guarded_method<result_restore>(), METH_VARARGS | METH_STATIC, nullptr},
    {"__reduce__", guarded_method<result_reduce>(), METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef RESULT_GETSET[] = {
    {"value", ZERITH_GUARDED_GETTER(result_value), nullptr, nullptr, nullptr},
    {"category", ZERITH_GUARDED_GETTER(result_category), nullptr, nullptr, nullptr},
    {"variables", ZERITH_GUARDED_GETTER(result_variables), nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot RESULT_SLOTS[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(result_dealloc)},
    {Py_tp_getset, RESULT_GETSET},
    {Py_tp_methods, RESULT_METHODS},
    {Py_tp_repr, ZERITH_GUARDED(result_repr)},
    {Py_tp_richcompare, ZERITH_GUARDED(result_compare)},
    {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
    {Py_tp_doc, const_cast<char*>(
                    "What [`evaluate_expression`] returns: the value together with its\n"
                    "type name (`category`, e.g. `\"currency\"`) and the variable names it\n"
                    "actually used (`variables`) — the same triple the CLI/REPL shows\n"
                    "under a result (`price * qty` -> `$37.50  (currency)  [uses: price,\n"
                    "qty]`), as attributes rather than a dict so callers can write\n"
                    "`result.value` / `result.category` / `result.variables`.")},
    {0, nullptr},
};

PyType_Spec RESULT_SPEC = {"zerith.EvaluatedResult", sizeof(ResultObject), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                           RESULT_SLOTS};

}  // namespace

PyTypeObject* create_result_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(PyType_FromModuleAndSpec(module, &RESULT_SPEC, nullptr));
}

PyObject* new_evaluated_result(PyRef value, PyRef category, PyRef variables) {
    auto* self = allocate_instance<ResultObject>(result_type());
    if (!self) return nullptr;
    self->value = value.release();
    self->category = category.release();
    self->variables = variables.release();
    return reinterpret_cast<PyObject*>(self);
}

PyObject* new_lazy_result(LazyResult payload) {
    auto held = std::make_unique<LazyResult>(std::move(payload));
    PyObject* self = new_evaluated_result(PyRef(), PyRef(), PyRef());
    if (self) result_of(self)->payload = held.release();
    return self;
}

}  // namespace zerith::bindings
