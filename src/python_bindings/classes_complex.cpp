// Complex: two exact decimal parts, compared numerically and not hashable.
#include <string>

#include "engine/formatting/format_result.h"
#include "python_bindings/arguments.h"
#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"
#include "python_bindings/conversion.h"

namespace zerith::bindings {

namespace {

const Complex& complex_of(PyObject* self) { return reinterpret_cast<ComplexObject*>(self)->complex; }

// Both parts are converted before allocating, so a bad argument allocates nothing.
PyObject* complex_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    const Signature signature{"Complex", {"real", "imag"}, 2};
    PyObject* given[2] = {};
    if (!bind_tuple(signature, args, kwargs, given)) return nullptr;
    auto real = py_any_to_decimal(given[0]);
    if (!real) return nullptr;
    auto imag = py_any_to_decimal(given[1]);
    if (!imag) return nullptr;
    auto* self = allocate_instance<ComplexObject>(type);
    // If allocation fails, self is null and null is returned with the allocator's error.
    if (self) self->complex = Complex{*real, *imag};
    return reinterpret_cast<PyObject*>(self);
}

// real and imag are converted back to Python on every access.
PyObject* complex_real(PyObject* self, void*) { return decimal_to_py(complex_of(self).real); }
PyObject* complex_imag(PyObject* self, void*) { return decimal_to_py(complex_of(self).imag); }

// Every decimal this type holds is within a double's range, so the conversion
// cannot fail; it only loses precision.
PyObject* complex_to_complex(PyObject* self, PyObject*) {
    const Complex& c = complex_of(self);
    return PyComplex_FromDoubles(decimal_to_double(c.real), decimal_to_double(c.imag));
}

// str shows the engine's own formatting, and repr wraps the same text in Complex(...).
PyObject* complex_str(PyObject* self) { return new_text(format_result(Value(complex_of(self)))); }

PyObject* complex_repr(PyObject* self) { return new_text("Complex(" + format_result(Value(complex_of(self))) + ")"); }

PyObject* complex_compare(PyObject* self, PyObject* other, int op) {
    // Requires the exact same type, so comparing against a built-in complex gives NotImplemented,
    // and == falls back to identity.
    const bool same_class = Py_TYPE(other) == Py_TYPE(self);
    return equality_result(op, same_class,
                           same_class && decimal_equal(complex_of(self).real, complex_of(other).real) &&
                               decimal_equal(complex_of(self).imag, complex_of(other).imag));
}

PyObject* complex_reduce(PyObject* self, PyObject*) {
    PyRef real(decimal_to_py(complex_of(self).real));
    // imag is converted only when real succeeded. A null in either ends at the single check below.
    PyRef imag(real ? decimal_to_py(complex_of(self).imag) : nullptr);
    if (!imag) return nullptr;
    // Unpickling calls Complex(real, imag) with the two converted parts, so they go back through
    // py_any_to_decimal.
    return Py_BuildValue("(O(OO))", reinterpret_cast<PyObject*>(Py_TYPE(self)), real.get(), imag.get());
}

PyGetSetDef COMPLEX_GETSET[] = {
    {"real", ZERITH_GUARDED_GETTER(complex_real), nullptr, nullptr, nullptr},
    {"imag", ZERITH_GUARDED_GETTER(complex_imag), nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef COMPLEX_METHODS[] = {
    {"to_complex", reinterpret_cast<PyCFunction>(Guard<complex_to_complex>::call), METH_NOARGS,
     "to_complex($self)\n--\n\n"
     "Lossy conversion to Python's built-in `complex` (an f64 pair),\n"
     "for interop with code that wants to do float-based complex math."},
    {"__reduce__", guarded_method<complex_reduce>(), METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot COMPLEX_SLOTS[] = {
    {Py_tp_new, ZERITH_GUARDED(complex_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_instance)},
    {Py_tp_str, ZERITH_GUARDED(complex_str)},
    {Py_tp_repr, ZERITH_GUARDED(complex_repr)},
    {Py_tp_richcompare, ZERITH_GUARDED(complex_compare)},
    {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
    {Py_tp_getset, COMPLEX_GETSET},
    {Py_tp_methods, COMPLEX_METHODS},
    {Py_tp_doc, const_cast<char*>("Complex(real, imag)\n--\n\n"
                                  "A complex number (the engine's Complex type: two exact Decimals,\n"
                                  "not the f64 pair behind Python's built-in `complex`).")},
    {0, nullptr},
};

// Without Py_TPFLAGS_BASETYPE the class cannot be subclassed.
PyType_Spec COMPLEX_SPEC = {"zerith.Complex", sizeof(ComplexObject), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, COMPLEX_SLOTS};

}  // namespace

PyTypeObject* create_complex_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(PyType_FromModuleAndSpec(module, &COMPLEX_SPEC, nullptr));
}

PyObject* new_complex(const Complex& complex) {
    // Needs add_value_classes to have run first, because complex_type() is null until then.
    auto* self = allocate_instance<ComplexObject>(complex_type());
    if (self) self->complex = complex;
    return reinterpret_cast<PyObject*>(self);
}

}  // namespace zerith::bindings
