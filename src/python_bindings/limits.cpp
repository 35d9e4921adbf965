/*
 * Implements the zerith.Limits type, the limits() function and the thread-local budget that `with`
 * blocks set. A Limits object stores a WorkLimits read from steps and memory. Used as a context
 * manager, it pushes the thread's current budget onto outer_limits on enter and installs its own;
 * exit pops the last saved budget back. context_limits exposes that budget, and read_limits turns
 * a Calculator's limits= argument into a WorkLimits. add_limits creates LIMITS_TYPE, which
 * limits() and read_limits rely on afterwards.
 */
#include "python_bindings/limits.h"

#include <string>
#include <vector>

#include "python_bindings/arguments.h"
#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

namespace {

// The budget lives inline after the object header and is freed with the instance by
// release_instance.
struct LimitsObject {
    PyObject_HEAD
    WorkLimits limits;
};

// A default WorkLimits is the budget outside any `with` block; being per thread, a block on one
// thread never bounds calls on another.
thread_local WorkLimits current_limits;
// The budgets the `with` blocks open on this thread replaced, innermost last.
thread_local std::vector<WorkLimits> outer_limits;
// Set by add_limits when the module is built.
PyTypeObject* LIMITS_TYPE = nullptr;

// None or a whole number >= 0.
bool read_limit(const Signature& signature, size_t index, PyObject* value, std::optional<uint64_t>& out) {
    // Cleared first, so a None or absent argument leaves that limit off.
    out.reset();
    if (!value || value == Py_None) return true;
    // bool is a subclass of int and is rejected explicitly, so True cannot pass as a budget of 1.
    if (!PyLong_Check(value) || PyBool_Check(value)) {
        raise_bad_argument(signature, index, "int or None", value);
        return false;
    }
    // Negative numbers also raise OverflowError here; for example, steps=-1 is reported as "must
    // be from 0 to 2**64 - 1".
    unsigned long long limit = PyLong_AsUnsignedLongLong(value);
    if (PyErr_Occurred()) {
        // Any error other than overflow propagates unchanged.
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
        PyErr_Clear();
        PyErr_Format(PyExc_ValueError, "%s() argument '%s' must be from 0 to 2**64 - 1", signature.function,
                     std::data(signature.names)[index]);
        return false;
    }
    out = limit;
    return true;
}

// Steps is read as argument 0 and memory as argument 1, so an error names the right one.
std::optional<WorkLimits> read_pair(const Signature& signature, PyObject* steps, PyObject* memory) {
    WorkLimits limits;
    if (!read_limit(signature, 0, steps, limits.steps) || !read_limit(signature, 1, memory, limits.memory))
        return std::nullopt;
    return limits;
}

PyObject* limit_to_py(const std::optional<uint64_t>& limit) {
    return limit ? PyLong_FromUnsignedLongLong(*limit) : Py_NewRef(Py_None);
}

// For example, repr gives "Limits(steps=1000, memory=None)".
std::string limit_text(const std::optional<uint64_t>& limit) { return limit ? std::to_string(*limit) : "None"; }

WorkLimits& limits_of(PyObject* self) { return reinterpret_cast<LimitsObject*>(self)->limits; }

PyObject* limits_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    const Signature signature{"Limits", {"steps", "memory"}, 0};
    PyObject* given[2] = {};
    // Accepts steps and memory by position or keyword; anything not given stays null and reads as
    // None.
    if (!bind_tuple(signature, args, kwargs, given)) return nullptr;
    auto limits = read_pair(signature, given[0], given[1]);
    if (!limits) return nullptr;
    // Arguments are validated before allocation, so a bad one creates no object.
    auto* self = allocate_instance<LimitsObject>(type);
    if (!self) return nullptr;
    self->limits = *limits;
    return reinterpret_cast<PyObject*>(self);
}

PyObject* limits_steps(PyObject* self, void*) { return limit_to_py(limits_of(self).steps); }
PyObject* limits_memory(PyObject* self, void*) { return limit_to_py(limits_of(self).memory); }

PyObject* limits_repr(PyObject* self) {
    const WorkLimits& limits = limits_of(self);
    return new_text("Limits(steps=" + limit_text(limits.steps) + ", memory=" + limit_text(limits.memory) + ")");
}

// With nested blocks `with A: with B:`, the stack holds [outside, A] and B is current; the two
// exits restore A and then the outside budget.
PyObject* limits_enter(PyObject* self, PyObject*) {
    outer_limits.push_back(current_limits);
    current_limits = limits_of(self);
    return Py_NewRef(self);
}

PyObject* limits_exit(PyObject*, PyObject*) {
    // The empty check keeps an __exit__ without a matching __enter__ from popping an empty stack.
    if (!outer_limits.empty()) {
        current_limits = outer_limits.back();
        outer_limits.pop_back();
    }
    // Returning False lets any exception raised in the block propagate.
    Py_RETURN_FALSE;
}

// Same validation and result as calling Limits directly.
PyObject* limits_function(PyObject*, PyObject* args, PyObject* kwargs) {
    return PyObject_Call(reinterpret_cast<PyObject*>(LIMITS_TYPE), args, kwargs);
}

PyMethodDef LIMITS_METHODS[] = {
    {"__enter__", guarded_method<limits_enter>(), METH_NOARGS, nullptr},
    {"__exit__", guarded_method<limits_exit>(), METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef LIMITS_GETSET[] = {
    {"steps", ZERITH_GUARDED_GETTER(limits_steps), nullptr, nullptr, nullptr},
    {"memory", ZERITH_GUARDED_GETTER(limits_memory), nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr const char* LIMITS_DOC =
    "Limits(steps=None, memory=None)\n--\n\n"
    "A work budget for formulas you do not trust: each call may take at\n"
    "most `steps` steps and build at most `memory` bytes; None leaves a\n"
    "limit off. A step is one expression evaluated (each operator, call and\n"
    "closure body, every time it runs) or one element a lazy sequence\n"
    "examines. Memory adds up, over the call, the bytes of every collection\n"
    "built (40 bytes an element) and every text a text function builds;\n"
    "what is freed on the way is not given back. A call over budget raises\n"
    "ZerithError (ExpressionError from evaluate_expression): \"The\n"
    "calculation exceeded its step budget.\" or \"... its memory budget.\".\n\n"
    "Pass one to `Calculator(limits=...)`, or use it as a context manager:\n"
    "`with zerith.limits(steps=...):` bounds every call made on this thread\n"
    "inside the block. Where both apply, the tighter limit counts.";

PyMethodDef LIMITS_FUNCTIONS[] = {
    {"limits", guarded_method<limits_function>(),
     METH_VARARGS | METH_KEYWORDS,
     "limits(steps=None, memory=None)\n--\n\n"
     "A `Limits` for a `with` block: every call made on this thread inside\n"
     "it gets this budget. See `Limits` for what steps and memory count."},
    {nullptr, nullptr, 0, nullptr},
};

// True when a signal handler raised, leaving its exception set.
bool poll_signals() { return PyErr_CheckSignals() != 0; }

}  // namespace

const WorkLimits& context_limits() { return current_limits; }

std::optional<WorkLimits> read_limits(PyObject* given) {
    const Signature signature{"Calculator", {"steps", "memory"}, 0};
    // None or an omitted argument means no limits.
    if (!given || given == Py_None) return WorkLimits{};
    if (PyObject_TypeCheck(given, LIMITS_TYPE)) return limits_of(given);
    if (!PyDict_Check(given)) {
        raise_bad_argument(Signature{"Calculator", {"limits"}, 0}, 0, "Limits, dict or None", given);
        return std::nullopt;
    }
    // Borrowed references; a missing key gives null, which read_limit treats as None. Other keys
    // are ignored.
    PyObject* steps = PyDict_GetItemString(given, "steps");
    PyObject* memory = PyDict_GetItemString(given, "memory");
    return read_pair(signature, steps, memory);
}

void install_interrupt_poll() { set_interrupt_poll(poll_signals); }

// Both parts are required: an INTERRUPTED message with no Python exception pending returns false
// here.
bool python_error_pending(const ExpressionError& error) { return error.message == INTERRUPTED && PyErr_Occurred(); }

bool add_limits(PyObject* module) {
    PyType_Slot slots[] = {
        {Py_tp_new, ZERITH_GUARDED(limits_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(release_instance)},
        {Py_tp_repr, ZERITH_GUARDED(limits_repr)},
        {Py_tp_methods, LIMITS_METHODS},
        {Py_tp_getset, LIMITS_GETSET},
        {Py_tp_doc, const_cast<char*>(LIMITS_DOC)},
        {0, nullptr},
    };
    // Without Py_TPFLAGS_BASETYPE, Limits cannot be subclassed; IMMUTABLETYPE prevents setting
    // attributes on the class.
    PyType_Spec spec = {"zerith.Limits", sizeof(LimitsObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
                        slots};
    LIMITS_TYPE = reinterpret_cast<PyTypeObject*>(PyType_FromModuleAndSpec(module, &spec, nullptr));
    // limits() is added only after the class has been published.
    return publish_class(module, LIMITS_TYPE, "Limits") && PyModule_AddFunctions(module, LIMITS_FUNCTIONS) == 0;
}

}  // namespace zerith::bindings
