// Program: a source checked once against declared variable types, then run
// as often as a host likes. zerith.compile() makes one.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/evaluator/compiled_script.h"
#include "engine/evaluator/straight_line.h"
#include "engine/user_functions/annotations.h"
#include "platform/small_vector.h"
#include "python_bindings/arguments.h"
#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"
#include "python_bindings/conversion.h"
#include "python_bindings/entry_functions.h"
#include "python_bindings/limits.h"
#include "python_bindings/program.h"
#include "python_bindings/testing_hooks.h"

namespace zerith::bindings {

namespace {

// The key keeps the name as a ready str, so each run looks values up in the caller's dict without
// building a new string.
struct Declared {
    std::string name;
    Type type;
    PyObject* key;  // the name as a str, owned
    uint32_t kind;  // flat_kind_of(type): a value of this kind has the type without asking has_type
    PyTypeObject* quantity_class;  // the class of a quantity type, whose instances are read in place
};

// Held by exactly one ProgramObject through a raw pointer and freed by free_program. Nothing
// changes it after compile_program returns, so runs read it as const.
struct Program {
    std::string source;
    std::vector<Declared> declared;  // sorted by name: the order of checks and messages
    std::vector<size_t> frame_order;  // `declared` in the order of a run's frame
    CompiledPtr script;
    std::optional<StraightLine> lowered;  // the script's expression, when it lowers
    PyObject* types;  // the declared type texts, a dict of str, owned
    WorkLimits limits;
};

// The Program sits behind a pointer rather than inline, so compile_program can build and check it
// fully before any Python object exists.
struct ProgramObject {
    PyObject_HEAD
    Program* program;
};

// Set by add_program_class and used by compile_program to allocate instances; it stays null until
// the module has registered the class.
PyTypeObject* PROGRAM_TYPE = nullptr;

// Dereferences without a null check. Every instance receives its program in compile_program, and
// DISALLOW_INSTANTIATION stops Python from creating one any other way.
const Program& program_of(PyObject* self) { return *reinterpret_cast<ProgramObject*>(self)->program; }

// Accepts a partly built Program, where keys and types may still be null, which is what the
// failure paths of compile_program hand it.
void free_program(Program* program) {
    if (!program) return;
    for (auto& declared : program->declared) Py_XDECREF(declared.key);
    Py_XDECREF(program->types);
    delete program;
}

// The Program is freed before release_instance returns the object's memory, because the pointer to
// it lives in that memory.
void program_dealloc(PyObject* self) {
    free_program(reinterpret_cast<ProgramObject*>(self)->program);
    release_instance(self);
}

// Raises a ZerithError that carries no source position.
void refuse(std::string message) { raise_zerith_error(ExpressionError{std::move(message), std::nullopt}); }

// `types`: None or a dict from variable names to type texts. The dict is
// copied before anything else reads it, so no Python code runs against it.
bool read_declared(const Signature& signature, PyObject* given, Program& program) {
    // Created even when no dict is given, so program.types is never null after success; repr and
    // reduce pass it straight to %R and Py_BuildValue.
    program.types = PyDict_New();
    if (!program.types) return false;
    if (!given || given == Py_None) return true;
    if (!PyDict_Check(given)) {
        raise_bad_argument(signature, 1, "dict or None", given);
        return false;
    }
    if (PyDict_Update(program.types, given) < 0) return false;
    PyRef items(PyDict_Items(program.types));
    if (!items) return false;
    // The items list holds each (name, text) tuple, so the borrowed references from PyList_GetItem
    // and PyTuple_GetItem stay valid through the loop.
    for (Py_ssize_t i = 0; i < PyList_Size(items.get()); ++i) {
        PyObject* item = PyList_GetItem(items.get(), i);
        PyObject* key = PyTuple_GetItem(item, 0);
        PyObject* text = PyTuple_GetItem(item, 1);
        if (!PyUnicode_Check(key) || !PyUnicode_Check(text)) {
            refuse("compile()'s types must map variable names to type texts (str to str).");
            return false;
        }
        Py_ssize_t name_size = 0, text_size = 0;
        const char* name = PyUnicode_AsUTF8AndSize(key, &name_size);
        const char* type_text = PyUnicode_AsUTF8AndSize(text, &text_size);
        if (!name || !type_text) return false;
        std::string variable(name, static_cast<size_t>(name_size));
        auto type = parse_type_text(std::string_view(type_text, static_cast<size_t>(text_size)));
        if (!type) {
            refuse("Variable " + quote_name(variable) + ": " + type.error().message);
            return false;
        }
        // A zero kind means no flat kind applies, so every check of this variable must go through
        // has_type.
        const uint32_t kind = flat_kind_of(*type);
        PyTypeObject* quantity_class = nullptr;
        // quantity_class is set only for a nonzero kind whose type name is one of the three
        // quantity keywords. Values of any other type go through py_to_value.
        for (auto quantity : {QuantityKind::Currency, QuantityKind::Tonnage, QuantityKind::Percent})
            if (kind && type->name == quantity_keyword(quantity)) quantity_class = quantity_type(quantity);
        // Each entry is pushed as soon as it parses, so a later refusal still lets free_program
        // drop the key references already taken.
        program.declared.push_back(Declared{std::move(variable), std::move(*type), Py_NewRef(key), kind, quantity_class});
    }
    // Sorting by name makes the messages name the alphabetically first variable regardless of dict
    // order; for example, types {"b": "int", "a": "int"} with no variables reports a missing a.
    std::sort(program.declared.begin(), program.declared.end(),
              [](const Declared& a, const Declared& b) { return a.name < b.name; });
    // frame_order is a permutation of indexes into declared, ordered by VariableFrame::before, and
    // walk_tree appends variables to the frame in this order.
    for (size_t i = 0; i < program.declared.size(); ++i) program.frame_order.push_back(i);
    std::sort(program.frame_order.begin(), program.frame_order.end(), [&](size_t a, size_t b) {
        return VariableFrame::before(program.declared[a].name, program.declared[b].name);
    });
    return true;
}

// Lowering is tried only when the script is a single statement, and std::get requires that
// statement to be an ExpressionStmt. If lowering fails, lowered stays empty and runs walk the
// tree.
void lower_program(Program& program) {
    if (!program.script->single) return;
    // names and kinds run parallel to declared in its sorted order, the same order read_variables
    // fills values, so the lowered code finds each variable by position.
    std::vector<std::string_view> names;
    std::vector<uint32_t> kinds;
    for (const auto& declared : program.declared) {
        names.push_back(declared.name);
        kinds.push_back(declared.kind);
    }
    program.lowered =
        StraightLine::lower(*std::get<ExpressionStmt>(program.script->statements.front()).expr, names, kinds);
}

PyObject* compile_program(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Signature signature{"compile", {"source", "types", "limits"}, 1};
    PyObject* given[3] = {};
    if (!bind_fastcall(signature, args, nargs, kwnames, given)) return nullptr;
    auto source = text_argument(signature, 0, given[0]);
    if (!source) return nullptr;
    auto limits = read_limits(given[2]);
    if (!limits) return nullptr;
    auto* program = new Program{std::move(*source), {}, {}, nullptr, std::nullopt, nullptr, *limits};
    if (!read_declared(signature, given[1], *program)) {
        free_program(program);
        return nullptr;
    }
    TypeMap types;
    for (const auto& declared : program->declared) types.emplace(declared.name, declared.type);
    // A type error comes back inside the script instead of as a failure, so it is raised together
    // with the source to give its position.
    program->script = compile_script(program->source, types, default_functions(), nullptr, nullptr);
    if (program->script->error) {
        raise_zerith_error(*program->script->error, program->source);
        free_program(program);
        return nullptr;
    }
    lower_program(*program);
    auto* self = allocate_instance<ProgramObject>(PROGRAM_TYPE);
    if (!self) {
        free_program(program);
        return nullptr;
    }
    self->program = program;
    return reinterpret_cast<PyObject*>(self);
}

using Values = SmallVector<Value, 4>;

// The declared variables from `given` (None or a dict), each of its declared
// type, into `values` (empty) in the declared order; false with an error set.
bool read_variables(const Program& program, const char* method, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, Values& values) {
    // Both methods take a single optional argument, variables, so method names the caller in error
    // messages.
    const Signature signature{method, {"variables"}, 0};
    PyObject* given[1] = {};
    // One positional argument with no keywords is taken directly; every other call shape goes
    // through bind_fastcall and its checks.
    if (nargs == 1 && !kwnames) given[0] = args[0];  // the usual call needs no binding by name
    else if (!bind_fastcall(signature, args, nargs, kwnames, given)) return false;
    // A missing argument and None both mean no variables, and then the first declared variable is
    // reported missing.
    PyObject* dict = given[0] && given[0] != Py_None ? given[0] : nullptr;
    if (dict && !PyDict_Check(dict)) {
        raise_bad_argument(signature, 0, "dict or None", dict);
        return false;
    }
    // Every value is held before any is converted: conversion may run Python
    // code, which may change the caller's dict, never what we hold.
    const Py_ssize_t given_size = dict ? PyDict_Size(dict) : 0;
    // given_size was read before any conversion, so the final size check compares the dict as it
    // was first seen.
    SmallVector<PyRef, 4> held;
    held.reserve(program.declared.size());
    for (const auto& declared : program.declared) {
        // A null result with no error set means the key is absent, which leads to the
        // missing-variable refusal. A null result with an error set passes that error on.
        PyObject* object = dict ? PyDict_GetItemWithError(dict, declared.key) : nullptr;
        if (!object) {
            if (!PyErr_Occurred())
                refuse("Missing variable " + quote_name(declared.name) + " (" + declared.type.text() + ").");
            return false;
        }
        held.emplace_back(Py_NewRef(object));
    }
    values.reserve(program.declared.size());
    for (size_t i = 0; i < held.size(); ++i) {
        const Declared& declared = program.declared[i];
        PyObject* object = held[i].get();
        // An exact instance of the declared quantity class is copied out directly, skipping
        // py_to_value and the type check. The quantity classes cannot be subclassed, so an exact
        // match sees every instance.
        if (declared.quantity_class && Py_TYPE(object) == declared.quantity_class) {
            values.emplace_back(reinterpret_cast<QuantityObject*>(object)->quantity);
            continue;
        }
        auto value = py_to_value(object);
        if (!value) return false;
        // An equal flat kind settles the type at once; a zero kind or a different kind falls back
        // to has_type, which alone can refuse the value.
        if ((!declared.kind || flat_kind(*value) != declared.kind) && !has_type(*value, declared.type)) {
            refuse("Variable " + quote_name(declared.name) + " must be " + declared.type.text() + ", got " +
                   type_of(*value).text() + ".");
            return false;
        }
        values.push_back(std::move(*value));
    }
    // Every declared name was found, so a size mismatch means extra keys. For example, declared
    // {a} with given {a, b} gives 2 ≠ 1, the copy minus a leaves b, and the refusal names b.
    if (given_size != static_cast<Py_ssize_t>(program.declared.size())) {
        // Only the failure pays for a copy, to name a name that is not declared.
        PyRef extra(PyDict_Copy(dict));
        if (!extra) return false;
        for (const auto& declared : program.declared)
            if (PyDict_DelItem(extra.get(), declared.key) < 0) PyErr_Clear();  // gone meanwhile
        PyRef keys(PyDict_Keys(extra.get()));
        if (!keys) return false;
        // An empty remainder means the sizes differed only because the dict shrank while the
        // values were converted.
        if (PyList_Size(keys.get()) == 0) {
            refuse("The variables changed while they were read.");
            return false;
        }
        // Keys need not be str, so the first extra key is named through its str().
        PyRef name(PyObject_Str(PyList_GetItem(keys.get(), 0)));
        Py_ssize_t size = 0;
        const char* text = name ? PyUnicode_AsUTF8AndSize(name.get(), &size) : nullptr;
        if (!text) return false;
        refuse("Variable " + quote_name(std::string_view(text, static_cast<size_t>(size))) +
               " is not declared for this program.");
        return false;
    }
    return true;
}

// The reference road: the script's tree walked against a frame of the values.
Result<Value> walk_tree(const Program& program, Values& values) {
    // The values are moved into the frame, so they cannot be used again afterwards; run_program
    // calls this at most once, after the straight line has given no result.
    Environment env{{}, builtins()};
    for (size_t i : program.frame_order) env.variables.append(program.declared[i].name, std::move(values[i]));
    return run_for_value(*program.script, std::move(env));
}

// Runs the program on the call's variables and hands the value to
// `finish`; null with an error set (by `raise` for the run's own error).
template <class Finish>
PyObject* run_program(PyObject* self, const char* method, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames, RaiseError raise, Finish finish) {
    // Variables are read and checked before the work budget restarts, so a failed read never
    // touches the budget.
    const Program& program = program_of(self);
    Values values;
    if (!read_variables(program, method, args, nargs, kwnames, values)) return nullptr;
    // The program's own budget, or the surrounding `zerith.limits` where that
    // is tighter, counted from here: reading the variables is not the run's work.
    restart_work(program.limits);
    // Initialised, not assigned: the value is built where it stays.
    std::optional<Result<Value>> value =
        program.lowered && straight_line_enabled()
            ? program.lowered->run(std::span<const Value>(values.begin(), values.size()))
            : std::nullopt;
    // The straight line gives no result when the program did not lower, when it is switched off,
    // or when run itself returns none. The values are still intact then, because run only saw them
    // through a const span.
    if (!value) value.emplace(walk_tree(program, values));
    // Run errors go through the raise chosen by each method: ZerithError for evaluate and
    // ExpressionError for evaluate_expression.
    if (!*value) {
        raise(value->error(), program.source);
        return nullptr;
    }
    return finish(program, **value);
}

PyObject* program_evaluate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return run_program(self, "evaluate", args, nargs, kwnames, raise_zerith_error,
                       [](const Program&, const Value& value) { return value_to_py(value); });
}

// The finisher wraps the value together with the script's result type and the names it uses.
PyObject* program_evaluate_expression(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return run_program(self, "evaluate_expression", args, nargs, kwnames, raise_expression_error,
                       [](const Program& program, const Value& value) {
                           const CompiledScript& script = *program.script;
                           return evaluated_result(value, result_type(script), script.variables);
                       });
}

// Pickles as zerith.compile(source, types, {"steps": ..., "memory": ...}) and looks up compile on
// the module, so unpickling compiles and type-checks the program again.
PyObject* program_reduce(PyObject* self, PyObject*) {
    PyRef module(PyImport_ImportModule("zerith"));
    if (!module) return nullptr;
    PyRef compile(PyObject_GetAttrString(module.get(), "compile"));
    if (!compile) return nullptr;
    const Program& program = program_of(self);
    PyRef source(new_text(program.source));
    if (!source) return nullptr;
    // An unset limit becomes None in the dict, and a set one becomes a Python int.
    auto limit = [](const std::optional<uint64_t>& value) {
        return value ? PyLong_FromUnsignedLongLong(*value) : Py_NewRef(Py_None);
    };
    PyRef steps(limit(program.limits.steps));
    PyRef memory(limit(program.limits.memory));
    if (!steps || !memory) return nullptr;
    return Py_BuildValue("(O(OO{sOsO}))", compile.get(), source.get(), program.types, "steps", steps.get(), "memory",
                         memory.get());
}

PyObject* program_repr(PyObject* self) {
    const Program& program = program_of(self);
    PyRef source(new_text(program.source));
    if (!source) return nullptr;
    return PyUnicode_FromFormat("zerith.Program(%R, types=%R)", source.get(), program.types);
}

PyObject* program_source(PyObject* self, void*) { return new_text(program_of(self).source); }
PyObject* program_type(PyObject* self, void*) { return new_text(compiled_type(*program_of(self).script)->text()); }
PyObject* program_variables(PyObject* self, void*) { return names_to_py(*program_of(self).script->variables); }
// Returns a copy, so a caller who changes the dict cannot alter the program's declared texts.
PyObject* program_types(PyObject* self, void*) { return PyDict_Copy(program_of(self).types); }
// Tells whether the program has a straight-line form; it does not say whether that form is
// currently switched on.
PyObject* program_lowered(PyObject* self, void*) { return PyBool_FromLong(program_of(self).lowered.has_value()); }

// The table is static because CPython keeps pointers into it for the life of the type.
PyMethodDef* program_methods() {
    static PyMethodDef methods[] = {
        {"evaluate", guarded_method<program_evaluate>(), FASTCALL_KEYWORDS,
         "evaluate($self, variables=None)\n--\n\n"
         "Runs the program with `variables`, which must hold exactly the\n"
         "declared variables, each of its declared type, and returns the value."},
        {"evaluate_expression", guarded_method<program_evaluate_expression>(), FASTCALL_KEYWORDS,
         "evaluate_expression($self, variables=None)\n--\n\n"
         "Like `evaluate()`, but returns an [`EvaluatedResult`] and raises\n"
         "[`ExpressionError`] on failure."},
        {"__reduce__", guarded_method<program_reduce>(), METH_NOARGS, nullptr},
        {nullptr, nullptr, 0, nullptr},
    };
    return methods;
}

PyGetSetDef PROGRAM_GETSET[] = {
    {"source", ZERITH_GUARDED_GETTER(program_source), nullptr, nullptr, nullptr},
    {"type", ZERITH_GUARDED_GETTER(program_type), nullptr, nullptr, nullptr},
    {"variables", ZERITH_GUARDED_GETTER(program_variables), nullptr, nullptr, nullptr},
    {"types", ZERITH_GUARDED_GETTER(program_types), nullptr, nullptr, nullptr},
    {"_lowered", ZERITH_GUARDED_GETTER(program_lowered), nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// The class has no tp_new, and DISALLOW_INSTANTIATION makes Program() raise, so compile() is the
// only way to get an instance.
bool add_program_class(PyObject* module) {
    PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(program_dealloc)},
        {Py_tp_repr, ZERITH_GUARDED(program_repr)},
        {Py_tp_methods, program_methods()},
        {Py_tp_getset, PROGRAM_GETSET},
        {Py_tp_doc, const_cast<char*>(
                        "A zerith source checked once against declared variable types; made by\n"
                        "`compile()`. `evaluate()` runs it without lexing, parsing or checking\n"
                        "again. `source`, `type` (the result type's name), `variables` (the\n"
                        "names it uses) and `types` (the declared type texts) describe it;\n"
                        "it pickles as its source and types.")},
        {0, nullptr},
    };
    PyType_Spec spec = {"zerith.Program", sizeof(ProgramObject), 0,
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
    PROGRAM_TYPE = reinterpret_cast<PyTypeObject*>(PyType_FromModuleAndSpec(module, &spec, nullptr));
    return publish_class(module, PROGRAM_TYPE, "Program");
}

// Returns the previous setting. None only queries it, True turns the straight line on, and any
// other object turns it off, so _straight_line(False) returns True when it was on before.
PyObject* straight_line_hook(PyObject*, PyObject* args) {
    PyObject* enabled = nullptr;
    if (!read_switch(args, "_straight_line", enabled)) return nullptr;
    const bool before = straight_line_enabled();
    if (enabled != Py_None) set_straight_line_enabled(enabled == Py_True);
    return PyBool_FromLong(before);
}

PyMethodDef* program_functions() {
    static PyMethodDef functions[] = {
        {"compile", guarded_method<compile_program>(), FASTCALL_KEYWORDS,
         "compile(source, types=None, limits=None)\n--\n\n"
         "Parses and type-checks `source` once against `types`, a dict from\n"
         "variable names to type texts (`\"currency\"`, `\"array{int}\"`,\n"
         "`\"table{qty: int}\"`), and returns a [`Program`] whose `evaluate()`\n"
         "runs it many times. Type errors raise `ZerithError` here, with\n"
         "their position. `limits` (a `zerith.Limits` or a dict with \"steps\"\n"
         "and \"memory\") bounds the work of each run, as for `Calculator`."},
        {"_straight_line", straight_line_hook, METH_VARARGS, nullptr},
        {nullptr, nullptr, 0, nullptr},
    };
    return functions;
}

}  // namespace zerith::bindings
