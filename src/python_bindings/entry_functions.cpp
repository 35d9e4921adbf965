/*
 * Implements the module's public evaluation functions and its cache and reference test hooks.
 * Every function binds (source, variables) into a Request through read_request before any work. It
 * then compiles through the program cache against the shared builtins() table and runs. It
 * converts the outcome with the conversion helpers, raising on failure through a RaiseError chosen
 * per function. run_value holds the road shared by evaluate, evaluate_expression and render. A
 * warm cached script runs as steps over the caller's values when the variables are flat; otherwise
 * the tree is walked against a frame. The method tables are static arrays built on first request
 * and handed out on every call.
 */
#include "python_bindings/entry_functions.h"

#include <string>
#include <vector>

#include "cli_style/render.h"
#include "engine/evaluator/program_cache.h"
#include "engine/evaluator/straight_line.h"
#include "platform/terminal.h"
#include "python_bindings/arguments.h"
#include "python_bindings/boundary.h"
#include "python_bindings/call_variables.h"
#include "python_bindings/classes.h"
#include "python_bindings/conversion.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

namespace {

// Being a view, source copies nothing and is used only within the call that received it.
struct Request {
    std::string_view source;  // the caller's str
    CallVariables variables;
};

// Both arguments are converted before any work is done, into `request`
// (empty); false with an error set.
bool read_request(const char* function, const char* source_name, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kwnames, Request& request) {
    const Signature signature{function, {source_name, "variables"}, 1};
    // A slot stays null when its argument was not passed.
    PyObject* given[2] = {};
    if (!bind_fastcall(signature, args, nargs, kwnames, given)) return false;
    auto source = text_view_argument(signature, 0, given[0]);
    if (!source) return false;
    request.source = *source;
    // If variables is omitted or None, request.variables is left empty.
    if (!given[1] || given[1] == Py_None) return true;
    // Only dicts and their subclasses pass PyDict_Check; anything else raises a bad-argument error
    // naming the expected type.
    if (!PyDict_Check(given[1])) {
        raise_bad_argument(signature, 1, "dict or None", given[1]);
        return false;
    }
    return request.variables.read(given[1]);
}

CompiledPtr compile(const Request& request, const VariableFrame& variables) {
    // The source, the variables and builtins() all go to cached_compile, so the cache decides
    // whether an earlier compilation is reused.
    return cached_compile(request.source, variables, builtins(), 0, nullptr, nullptr);
}

std::optional<Evaluated> run(Request& request, RaiseError raise) {
    // The frame is built once, used for compilation, then moved into the run, so it must not be
    // used after run_compiled.
    VariableFrame variables = request.variables.frame();
    CompiledPtr script = compile(request, variables);
    auto evaluated = run_compiled(*script, std::move(variables), builtins(), nullptr, nullptr);
    if (!evaluated) {
        // The source text goes along with the error so the raising function can relate the error
        // to the caller's expression.
        raise(evaluated.error(), request.source);
        return std::nullopt;
    }
    return std::move(*evaluated);
}

// A run for its value alone, handed to `finish` with the script that
// describes it (type, names); null with an error set (by `raise` for the
// run's own error). A script cached for variables of these names and flat
// kinds is found by its source and, when it lowered, runs as steps over the
// values where they lie; anything else walks the tree against a frame.
template <class Finish>
PyObject* run_value(Request& request, RaiseError raise, Finish finish) {
    const CallVariables& variables = request.variables;
    // A warm lookup needs flat variables and the straight-line switch on. The lookup is keyed by
    // source, names and kinds, never by values, so later calls with other values of the same kinds
    // reach the same entry.
    WarmPtr warm = variables.flat() && straight_line_enabled()
                       ? cached_warm(request.source, 0, variables.names(), variables.kinds())
                       : nullptr;
    // Initialised, not assigned: the value is built where it stays.
    std::optional<Result<Value>> value = warm && warm->steps ? warm->steps->run(variables.values()) : std::nullopt;
    CompiledPtr compiled;  // only when no warm script holds one
    const CompiledScript* script = warm ? warm->script.get() : nullptr;
    // This branch runs when there was no warm entry, when the entry had no steps, or when the
    // steps returned no value. A script is compiled only if no warm entry supplied one.
    if (!value) {
        VariableFrame frame = request.variables.frame();
        if (!script) {
            compiled = compile(request, frame);
            script = compiled.get();
        }
        value.emplace(run_for_value(*script, Environment{std::move(frame), builtins()}));
    }
    // Failures from the step road and the tree road are raised the same way.
    if (!*value) {
        raise(value->error(), request.source);
        return nullptr;
    }
    // compiled is still in scope here, so the script handed to finish stays valid until finish
    // returns.
    return finish(*script, **value);
}

// Returns a native Python object, with errors raised as ZerithError.
PyObject* evaluate(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Request request;
    if (!read_request("evaluate", "expression", args, nargs, kwnames, request)) return nullptr;
    return run_value(request, raise_zerith_error,
                         [](const CompiledScript&, const Value& value) { return value_to_py(value); });
}

PyObject* evaluate_script(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Request request;
    if (!read_request("evaluate_script", "script", args, nargs, kwnames, request)) return nullptr;
    // This uses the full run, not run_value, because the dict needs the run's bindings and
    // assigned name.
    auto evaluated = run(request, raise_zerith_error);
    if (!evaluated) return nullptr;
    // The three parts are converted before the result dict is made. Any failure returns null, and
    // the PyRefs discard whatever was already built.
    PyRef value(value_to_py(evaluated->value));
    if (!value) return nullptr;
    PyRef bindings(variables_to_py(VariableMap(evaluated->bindings.begin(), evaluated->bindings.end())));
    if (!bindings) return nullptr;
    // assigned is None when the run reports no assigned name.
    PyRef assigned(evaluated->assigned ? new_text(*evaluated->assigned) : Py_NewRef(Py_None));
    if (!assigned) return nullptr;
    PyRef result(PyDict_New());
    if (!result || PyDict_SetItemString(result.get(), "value", value.get()) < 0 ||
        PyDict_SetItemString(result.get(), "bindings", bindings.get()) < 0 ||
        PyDict_SetItemString(result.get(), "assigned", assigned.get()) < 0) {
        return nullptr;
    }
    return result.release();
}

// Returns a lazy result that carries the value, the script's result type and its variable names,
// with errors raised through raise_expression_error.
PyObject* evaluate_expression(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Request request;
    if (!read_request("evaluate_expression", "expression", args, nargs, kwnames, request)) return nullptr;
    return run_value(request, raise_expression_error, [](const CompiledScript& script, const Value& value) {
        return evaluated_result(value, result_type(script), script.variables);
    });
}

// evaluate_expression by the simple road, which checks each statement as it goes.
PyObject* reference_evaluate_expression(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Request request;
    if (!read_request("_reference_evaluate_expression", "expression", args, nargs, kwnames, request)) return nullptr;
    // This skips the program cache and run_value, so tests can compare its result with the cached
    // road.
    auto evaluated = run_script_with(request.source, request.variables.frame(), builtins(), nullptr);
    if (!evaluated) {
        raise_expression_error(evaluated.error(), request.source);
        return nullptr;
    }
    return evaluated_result(*evaluated);
}

// _program_cache(enabled=None): turns the cache on or off (emptying it) when
// given, and returns its counters.
PyObject* program_cache_hook(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Signature signature{"_program_cache", {"enabled"}, 0};
    PyObject* given[1] = {};
    if (!bind_fastcall(signature, args, nargs, kwnames, given)) return nullptr;
    // Truthiness goes through PyObject_IsTrue, so any object is accepted. An omitted or None
    // argument leaves the cache setting unchanged and only reports.
    if (given[0] && given[0] != Py_None) {
        int enabled = PyObject_IsTrue(given[0]);
        if (enabled < 0) return nullptr;
        configure_program_cache(enabled != 0);
    }
    ProgramCacheStats stats = program_cache_stats();
    // The result is a dict of four counters, each passed as unsigned long long to match the K
    // format code.
    return Py_BuildValue("{sKsKsKsK}", "hits", static_cast<unsigned long long>(stats.hits), "misses",
                         static_cast<unsigned long long>(stats.misses), "entries",
                         static_cast<unsigned long long>(stats.entries), "bytes",
                         static_cast<unsigned long long>(stats.bytes));
}

PyObject* check(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Request request;
    if (!read_request("check", "expression", args, nargs, kwnames, request)) return nullptr;
    // The script is compiled but never run; a type error from compiled_type is raised with the
    // source.
    auto type = compiled_type(*compile(request, request.variables.frame()));
    if (!type) {
        raise_zerith_error(type.error(), request.source);
        return nullptr;
    }
    return new_text(type->text());
}

PyObject* render(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Request request;
    if (!read_request("render", "expression", args, nargs, kwnames, request)) return nullptr;
    return run_value(request, raise_zerith_error, [](const CompiledScript& script, const Value& value) {
        // Colour follows terminal::colour_enabled at the time of each call.
        return new_text(render_result(value, result_type(script), terminal::colour_enabled()));
    });
}



}  // namespace

// A function-local static, built once on first use, so every compilation and run in this file
// shares one table.
const FunctionTable& builtins() {
    static const FunctionTable table = default_functions();
    return table;
}

PyObject* names_to_py(const std::vector<std::string>& names) { return new_list(names, new_text); }

PyObject* evaluated_result(const Evaluated& evaluated) {
    return evaluated_result(evaluated.value, evaluated.type, evaluated.variables);
}

// The value is not converted here; new_lazy_result receives it together with its type and names.
PyObject* evaluated_result(const Value& value, const Type& type,
                           const std::shared_ptr<const std::vector<std::string>>& names) {
    return new_lazy_result(LazyResult{value, type, names});
}

PyMethodDef* entry_test_hooks() {
    // The null entry ends the table, as Python's method tables require.
    static PyMethodDef hooks[] = {
        {"_reference_evaluate_expression", guarded_method<reference_evaluate_expression>(), FASTCALL_KEYWORDS,
         nullptr},
        {"_program_cache", guarded_method<program_cache_hook>(), FASTCALL_KEYWORDS, nullptr},
        {nullptr, nullptr, 0, nullptr},
    };
    return hooks;
}

PyMethodDef* entry_functions() {
    // Built on first call: the casted function pointers rule out constant initialisation.
    static PyMethodDef functions[] = {
    {"evaluate", guarded_method<evaluate>(), FASTCALL_KEYWORDS,
     "evaluate(expression, variables=None)\n--\n\n"
     "Evaluate a zerith expression (or a full `let x = 5; x + 1` script —\n"
     "this accepts anything evaluate_script() does, just returning the\n"
     "bare value instead of a bindings dict) and return its value as a\n"
     "native Python object. `variables` binds names for it to use."},
    {"evaluate_script", guarded_method<evaluate_script>(), FASTCALL_KEYWORDS,
     "evaluate_script(script, variables=None)\n--\n\n"
     "Evaluate a full zerith script — `let name = expr` statements\n"
     "separated by `;`, ending in a plain expression or another `let`.\n"
     "`evaluate()` only accepts a single expression; this is what's\n"
     "needed for e.g. `\"let x = 5; x + 1\"`. Returns\n"
     "`{\"value\": ..., \"bindings\": {name: value, ...}, \"assigned\": name_or_None}`\n"
     "— `bindings` holds every `let` this script made (not just the\n"
     "last), so callers can merge them into their own session state the\n"
     "same way the CLI's REPL does."},
    {"evaluate_expression", guarded_method<evaluate_expression>(), FASTCALL_KEYWORDS,
     "evaluate_expression(expression, variables=None)\n--\n\n"
     "Evaluate `expression` (a single expression or a full `let`-chain\n"
     "script) and return an [`EvaluatedResult`]. Raises [`ExpressionError`]\n"
     "— not [`ZerithError`] — so a caller can read `error.position` directly\n"
     "instead of parsing it out of the message."},
    {"check", guarded_method<check>(), FASTCALL_KEYWORDS,
     "check(expression, variables=None)\n--\n\n"
     "Type-check `expression` (or a full script) against `variables`\n"
     "without evaluating it, returning the name of its result type (e.g.\n"
     "`\"currency\"`, `\"array{int}\"`). Raises `ZerithError` on a type error."},
    {"render", guarded_method<render>(), FASTCALL_KEYWORDS,
     "render(expression, variables=None)\n--\n\n"
     "Evaluate `expression` and return the CLI-style rendered string\n"
     "instead of a native value. Raises `ZerithError` on any error."},
        {nullptr, nullptr, 0, nullptr},
    };
    // Each call returns the same static array.
    return functions;
}

}  // namespace zerith::bindings
