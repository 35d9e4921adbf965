// EvaluatedResult: what evaluate_expression returns; made only by the module.
#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"

namespace zerith::bindings {

namespace {

struct ResultObject {
    PyObject_HEAD
    PyObject* value;
    PyObject* category;
    PyObject* variables;
};

ResultObject* result_of(PyObject* self) { return reinterpret_cast<ResultObject*>(self); }

void result_dealloc(PyObject* self) {
    ResultObject* result = result_of(self);
    Py_XDECREF(result->value);
    Py_XDECREF(result->category);
    Py_XDECREF(result->variables);
    release_instance(self);
}

PyObject* result_value(PyObject* self, void*) { return Py_NewRef(result_of(self)->value); }
PyObject* result_category(PyObject* self, void*) { return Py_NewRef(result_of(self)->category); }
PyObject* result_variables(PyObject* self, void*) { return Py_NewRef(result_of(self)->variables); }

PyGetSetDef RESULT_GETSET[] = {
    {"value", ZERITH_GUARDED_GETTER(result_value), nullptr, nullptr, nullptr},
    {"category", ZERITH_GUARDED_GETTER(result_category), nullptr, nullptr, nullptr},
    {"variables", ZERITH_GUARDED_GETTER(result_variables), nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot RESULT_SLOTS[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(result_dealloc)},
    {Py_tp_getset, RESULT_GETSET},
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

}  // namespace zerith::bindings
