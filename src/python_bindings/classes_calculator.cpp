// Calculator: a persistent session whose variables and declarations live
// across calls.
#include <algorithm>
#include <memory>
#include <vector>

#include "cli_style/render.h"
#include "engine/session/session.h"
#include "platform/terminal.h"
#include "python_bindings/arguments.h"
#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"
#include "python_bindings/conversion.h"
#include "python_bindings/entry_functions.h"
#include "python_bindings/host_functions.h"
#include "python_bindings/session_names.h"

namespace zerith::bindings {

namespace {

// Ownership of session and hosts is released into this object in calculator_new and handed back to
// delete in calculator_dealloc.
struct CalculatorObject {
    PyObject_HEAD
    Calculator* session;
    // Holds the Python callables registered by define. These are what the garbage-collection slots
    // visit and clear.
    HostFunctions* hosts;
    // Copied from the constructor's limits argument and passed to restart_work at the start of
    // each eval, render and check.
    WorkLimits limits;
};

CalculatorObject& object_of(PyObject* self) { return *reinterpret_cast<CalculatorObject*>(self); }
// Assumes session is set, which calculator_new does for every instance it returns.
Calculator& session_of(PyObject* self) { return *object_of(self).session; }

// A session's own budget; the surrounding `zerith.limits` (the scope's) still
// counts where it is tighter.
const WorkLimits& limits_of(PyObject* self) { return reinterpret_cast<CalculatorObject*>(self)->limits; }

// Limits are read before anything is allocated. Session and hosts stay in unique_ptrs until the
// instance exists, so a failed allocation frees them.
PyObject* calculator_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    PyObject* given[1] = {};
    if (!bind_tuple(Signature{"Calculator", {"limits"}, 0}, args, kwargs, given)) return nullptr;
    auto limits = read_limits(given[0]);
    if (!limits) return nullptr;
    auto session = std::make_unique<Calculator>(new_calculator());
    auto hosts = std::make_unique<HostFunctions>();
    auto* self = allocate_instance<CalculatorObject>(type);
    if (!self) return nullptr;
    // From here the instance owns both objects, and calculator_dealloc deletes them.
    self->session = session.release();
    self->hosts = hosts.release();
    self->limits = *limits;
    return reinterpret_cast<PyObject*>(self);
}

// The host functions' callables are the only Python objects a session holds,
// and one of them may hold the Calculator.
int calculator_traverse(PyObject* self, visitproc visit, void* arg) {
    // An instance of a heap type holds a reference to its type, so the type is visited too.
    Py_VISIT(Py_TYPE(self));
    HostFunctions* hosts = object_of(self).hosts;
    return hosts ? hosts->traverse(visit, arg) : 0;
}

// Drops the host callables to break a reference cycle through them. The session itself is freed
// only in dealloc.
int calculator_clear(PyObject* self) {
    if (HostFunctions* hosts = object_of(self).hosts) hosts->clear();
    return 0;
}

void calculator_dealloc(PyObject* self) {
    // Untracking first keeps the collector from visiting the object while it is being torn down.
    PyObject_GC_UnTrack(self);
    calculator_clear(self);
    delete object_of(self).session;
    delete object_of(self).hosts;
    // Frees the memory and drops the instance's reference to its type.
    release_instance(self);
}

// The one text argument of a method, the caller's str read in place.
std::optional<std::string_view> read_text(const char* method, const char* name, PyObject* const* args,
                                          Py_ssize_t nargs, PyObject* kwnames) {
    const Signature signature{method, {name}, 1};
    PyObject* given[1] = {};
    if (!bind_fastcall(signature, args, nargs, kwnames, given)) return std::nullopt;
    // The view points into the caller's str, so it is valid only for the duration of this call.
    return text_view_argument(signature, 0, given[0]);
}

// Runs the source and merges it only once the answer has been built, so a
// failure anywhere leaves the session as it was.
template <class Answer>
PyObject* run_and_commit(PyObject* self, std::string_view source, Answer answer) {
    Calculator& session = session_of(self);
    // Each call starts from a fresh budget taken from this session's limits.
    restart_work(limits_of(self));
    // Discards any host exception left over from earlier, so it cannot be attached to this run.
    Py_XDECREF(take_host_exception());
    auto run = run_in_session(session, source);
    if (!run) {
        // Taken before raising, so a host function's exception can become the cause of the
        // ZerithError.
        PyRef cause(take_host_exception());
        // An exception that passed through stands alone.
        if (PyErr_Occurred()) return nullptr;
        raise_zerith_error(run.error(), source);
        // The host exception, if any, is set as the pending cause of the error just raised.
        set_pending_cause(std::move(cause));
        return nullptr;
    }
    // A failure the run got past keeps nothing (its traceback holds frames).
    Py_XDECREF(take_host_exception());
    // A host function's exception that stopped the run wins over its result.
    if (PyErr_Occurred()) return nullptr;
    // The answer is built before committing. If the conversion fails and returns null, commit_run
    // is skipped and the session is unchanged.
    PyObject* result = answer(run->evaluated);
    if (result) commit_run(session, *run);
    return result;
}

PyObject* calculator_eval(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto source = read_text("eval", "expression", args, nargs, kwnames);
    if (!source) return nullptr;
    // eval's answer is the last statement's value as a native Python object.
    return run_and_commit(self, *source, [](const Evaluated& run) { return value_to_py(run.value); });
}

PyObject* calculator_render(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto source = read_text("render", "source", args, nargs, kwnames);
    if (!source) return nullptr;
    return run_and_commit(self, *source, [](const Evaluated& run) {
        // Colour codes appear in the rendered text only when terminal::colour_enabled says so.
        return new_text(render_result(run.value, run.type, terminal::colour_enabled()));
    });
}

PyObject* calculator_check(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto source = read_text("check", "source", args, nargs, kwnames);
    if (!source) return nullptr;
    // check does not go through run_and_commit, so it has no commit step and no host-exception
    // handling. It still starts a fresh budget.
    restart_work(limits_of(self));
    auto type = check_in_session(session_of(self), *source);
    if (!type) {
        raise_zerith_error(type.error(), *source);
        return nullptr;
    }
    return new_text(type->text());
}

// Bypasses evaluation: it writes straight into the variable frame.
PyObject* calculator_set(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Signature signature{"set", {"name", "value"}, 2};
    PyObject* given[2] = {};
    if (!bind_fastcall(signature, args, nargs, kwnames, given)) return nullptr;
    auto name = text_argument(signature, 0, given[0]);
    if (!name) return nullptr;
    auto value = py_to_value(given[1]);
    if (!value) return nullptr;
    // Both conversions succeeded before this, so a failure leaves the frame untouched. An existing
    // binding of the same name is replaced.
    session_of(self).variables.insert_or_assign(std::move(*name), std::move(*value));
    Py_RETURN_NONE;
}

PyObject* calculator_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto name = read_text("get", "name", args, nargs, kwnames);
    if (!name) return nullptr;
    const VariableFrame& variables = session_of(self).variables;
    auto found = variables.find(*name);
    if (found == variables.end()) Py_RETURN_NONE;
    // A copy: the conversion can run Python code that changes the session.
    const Value value = found->second;
    // An unbound name gives None, the same as the early return above.
    return value_to_py(value);
}

PyObject* calculator_define(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Signature signature{"define", {"name", "function", "signature"}, 3};
    PyObject* given[3] = {};
    if (!bind_fastcall(signature, args, nargs, kwnames, given)) return nullptr;
    auto name = text_argument(signature, 0, given[0]);
    if (!name) return nullptr;
    // The callable check happens here, so hosts->define only ever receives a callable.
    if (!PyCallable_Check(given[1])) {
        raise_bad_argument(signature, 1, "callable", given[1]);
        return nullptr;
    }
    auto declared = text_argument(signature, 2, given[2]);
    if (!declared) return nullptr;
    // define reports its own failures with an error set, and null passes that error on.
    if (!object_of(self).hosts->define(session_of(self), *name, given[1], *declared)) return nullptr;
    Py_RETURN_NONE;
}

PyObject* calculator_reset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (!bind_fastcall(Signature{"reset", {}, 0}, args, nargs, kwnames, {})) return nullptr;
    Calculator& session = session_of(self);
    // Only variables and mutability are cleared. The functions and host functions defined earlier
    // remain.
    session.variables.clear();
    session.mutability.clear();
    Py_RETURN_NONE;
}

PyObject* calculator_functions(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (!bind_fastcall(Signature{"_functions", {}, 0}, args, nargs, kwnames, {})) return nullptr;
    return function_list(session_of(self).functions);
}

// Sorted, so neither the list nor the repr depends on hashing.
std::vector<std::string> sorted_names(const VariableFrame& variables) {
    std::vector<std::string> names;
    names.reserve(variables.size());
    for (const auto& entry : variables) names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    return names;
}

PyObject* calculator_variables(PyObject* self, void*) {
    const VariableFrame& variables = session_of(self).variables;
    // Converts a VariableMap built from the frame's entries, rather than the frame itself.
    return variables_to_py(VariableMap(variables.begin(), variables.end()));
}

// Names only: the command line asks on every Tab, and converting every value
// (a large table, say) to Python for that would be wasted.
PyObject* calculator_variable_names(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (!bind_fastcall(Signature{"_variable_names", {}, 0}, args, nargs, kwnames, {})) return nullptr;
    // Unlike the variables getter, no value is converted.
    return names_to_py(sorted_names(session_of(self).variables));
}

// For bindings b and a this gives "Calculator(variables=[a, b])", with the names unquoted.
PyObject* calculator_repr(PyObject* self) {
    std::vector<std::string> names = sorted_names(session_of(self).variables);
    std::string text = "Calculator(variables=[";
    // The separator goes before every name except the first.
    for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
    return new_text(text + "])");
}



PyMethodDef* calculator_methods() {
    // Built on first call: the casted function pointers rule out constant initialisation.
    static PyMethodDef methods[] = {
        {"eval", guarded_method<calculator_eval>(), FASTCALL_KEYWORDS,
         "eval($self, expression)\n--\n\n"
         "Evaluates an expression or a full `let x = 5; x + 1` script,\n"
         "merging any new bindings into this session, and returns the\n"
         "value of the last statement."},
        {"check", guarded_method<calculator_check>(), FASTCALL_KEYWORDS,
         "check($self, source)\n--\n\n"
         "Type-checks `source` against the current bindings without\n"
         "evaluating it; returns the result type's name."},
        {"render", guarded_method<calculator_render>(), FASTCALL_KEYWORDS,
         "render($self, source)\n--\n\n"
         "Like `eval()`, but returns the CLI-style rendered string (a\n"
         "rounded-border table, or `value  (type)`) instead of a native\n"
         "value. `python -m zerith`'s REPL prints this."},
        {"set", guarded_method<calculator_set>(), FASTCALL_KEYWORDS, "set($self, name, value)\n--\n\n"},
        {"get", guarded_method<calculator_get>(), FASTCALL_KEYWORDS,
         "get($self, name)\n--\n\n"
         "The value bound to `name`, or `None` if it isn't bound."},
        {"define", guarded_method<calculator_define>(), FASTCALL_KEYWORDS,
         "define($self, name, function, signature)\n--\n\n"
         "Makes the Python callable `function` a function of this session\n"
         "under `name`, with a signature such as \"fn(decimal, int) -> decimal\".\n"
         "Calls are checked against the signature; arguments arrive as the\n"
         "Python values `eval()` returns, and the result must convert to the\n"
         "declared type (an int is taken for a decimal). An exception the\n"
         "function raises, or a result of another type, makes the call fail\n"
         "with ZerithError at the call; KeyboardInterrupt and other exceptions\n"
         "that are not `Exception`s pass through. Like `fn`, a name already\n"
         "taken by a function or a variable is refused."},
        {"reset", guarded_method<calculator_reset>(), FASTCALL_KEYWORDS, "reset($self)\n--\n\n"},
        // For the command line's help and completion.
        {"_functions", guarded_method<calculator_functions>(), FASTCALL_KEYWORDS, nullptr},
        {"_variable_names", guarded_method<calculator_variable_names>(), FASTCALL_KEYWORDS, nullptr},
        {nullptr, nullptr, 0, nullptr},
    };
    // The table is static, so its entries outlive the type that points at them through
    // Py_tp_methods.
    return methods;
}

// The variables getter has no setter, so variables is read-only.
PyGetSetDef CALCULATOR_GETSET[] = {
    {"variables", ZERITH_GUARDED_GETTER(calculator_variables), nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* create_calculator_type(PyObject* module) {
    PyType_Slot slots[] = {
        {Py_tp_new, ZERITH_GUARDED(calculator_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(calculator_dealloc)},
        {Py_tp_traverse, reinterpret_cast<void*>(calculator_traverse)},
        {Py_tp_clear, reinterpret_cast<void*>(calculator_clear)},
        {Py_tp_repr, ZERITH_GUARDED(calculator_repr)},
        {Py_tp_methods, calculator_methods()},
        {Py_tp_getset, CALCULATOR_GETSET},
        {Py_tp_doc, const_cast<char*>(
                        "Calculator(limits=None)\n--\n\n"
                        "A persistent zerith session: variables set via `set()` or bound by a\n"
                        "`let` in `eval()` stay available to later calls, and `_` holds the\n"
                        "last bare-expression result (unbound again right after a `let`) —\n"
                        "the same behavior as the CLI's REPL. It is a thin wrapper over the\n"
                        "engine's own Calculator session.\n\n"
                        "`limits` bounds the work of each `eval`, `render` and `check`:\n"
                        "a `zerith.Limits(steps=..., memory=...)` or a dict with those keys\n"
                        "(see `zerith.limits`). A call over budget raises ZerithError and\n"
                        "leaves the session as it was.")},
        {0, nullptr},
    };
    // HAVE_GC goes with the traverse and clear slots. IMMUTABLETYPE stops attributes from being
    // set on the class itself.
    PyType_Spec spec = {"zerith.Calculator", sizeof(CalculatorObject), 0,
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_HAVE_GC, slots};
    // Null with an error set on failure, which publish_class treats as a failed add.
    return reinterpret_cast<PyTypeObject*>(PyType_FromModuleAndSpec(module, &spec, nullptr));
}

}  // namespace zerith::bindings
