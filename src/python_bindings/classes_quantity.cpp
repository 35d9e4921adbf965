// Currency, Tonnage and Percent: one family that differs only in kind.
#include <string>

#include "engine/formatting/format_result.h"
#include "python_bindings/arguments.h"
#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"
#include "python_bindings/conversion.h"

namespace zerith::bindings {

namespace {

// The return after the switch covers values outside the three enumerators.
const char* class_name(QuantityKind kind) {
    switch (kind) {
        case QuantityKind::Currency: return "Currency";
        case QuantityKind::Tonnage: return "Tonnage";
        case QuantityKind::Percent: return "Percent";
    }
    return "Currency";
}

const Quantity& quantity_of(PyObject* self) { return reinterpret_cast<QuantityObject*>(self)->quantity; }

// Finds the kind by type identity. Any type that is not the Tonnage or Percent class, including
// the Currency class, yields Currency.
QuantityKind kind_of_type(PyTypeObject* type) {
    for (auto kind : {QuantityKind::Tonnage, QuantityKind::Percent}) {
        if (type == quantity_type(kind)) return kind;
    }
    return QuantityKind::Currency;
}

// The one shared constructor serves all three classes and picks the kind from the class that is
// being called.
PyObject* quantity_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    const QuantityKind kind = kind_of_type(type);
    const Signature signature{class_name(kind), {"amount"}, 1};
    PyObject* amount_argument = nullptr;
    if (!bind_tuple(signature, args, kwargs, {&amount_argument, 1})) return nullptr;
    auto amount = py_any_to_decimal(amount_argument);
    if (!amount) return nullptr;
    // Quantity::make may reject the decimal amount, and its error is raised as a ZerithError.
    auto quantity = Quantity::make(*amount, kind);
    if (!quantity) {
        raise_zerith_error(quantity.error());
        return nullptr;
    }
    auto* self = allocate_instance<QuantityObject>(type);
    if (self) self->quantity = *quantity;
    return reinterpret_cast<PyObject*>(self);
}

PyObject* quantity_amount(PyObject* self, void*) { return decimal_to_py(quantity_of(self).amount); }

PyObject* quantity_str(PyObject* self) { return new_text(format_result(Value(quantity_of(self)))); }

PyObject* quantity_repr(PyObject* self) {
    const Quantity& quantity = quantity_of(self);
    return new_text(std::string(class_name(quantity.kind)) + "(" + format_result(Value(quantity)) + ")");
}

// Amounts of one class order like numbers; a Currency never compares with a Tonnage.
PyObject* quantity_compare(PyObject* self, PyObject* other, int op) {
    // Returning NotImplemented lets Python try the reflected operation, so == between classes
    // falls back to identity and is False, while < between them raises TypeError.
    if (Py_TYPE(other) != Py_TYPE(self)) Py_RETURN_NOTIMPLEMENTED;
    // ordering_result turns decimal_compare's result into the boolean for op, so amounts of one
    // class order like numbers.
    return ordering_result(op, decimal_compare(quantity_of(self).amount, quantity_of(other).amount));
}

// Pickles as Class(amount); decimal_to_py gives a value that quantity_new accepts again through
// py_any_to_decimal.
PyObject* quantity_reduce(PyObject* self, PyObject*) {
    PyRef amount(decimal_to_py(quantity_of(self).amount));
    if (!amount) return nullptr;
    return Py_BuildValue("(O(O))", reinterpret_cast<PyObject*>(Py_TYPE(self)), amount.get());
}

// Only the amount is hashed, without the kind. Objects of different classes never compare equal,
// so a shared hash between them is allowed.
Py_hash_t quantity_hash(PyObject* self) { return hash_words({decimal_hash_word(quantity_of(self).amount)}); }

PyGetSetDef QUANTITY_GETSET[] = {
    {"amount", ZERITH_GUARDED_GETTER(quantity_amount),
     nullptr,
     "The underlying exact amount: dollars for `Currency`,\ntonnes for `Tonnage`, and a fraction (0.5 == 50%) for\n"
     "`Percent`.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef QUANTITY_METHODS[] = {
    {"__reduce__", guarded_method<quantity_reduce>(), METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot QUANTITY_SLOTS[] = {
    {Py_tp_new, ZERITH_GUARDED(quantity_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_instance)},
    {Py_tp_str, ZERITH_GUARDED(quantity_str)},
    {Py_tp_repr, ZERITH_GUARDED(quantity_repr)},
    {Py_tp_richcompare, ZERITH_GUARDED(quantity_compare)},
    {Py_tp_hash, ZERITH_GUARDED(quantity_hash)},
    {Py_tp_getset, QUANTITY_GETSET},
    {Py_tp_methods, QUANTITY_METHODS},
    {Py_tp_doc, nullptr},
    {0, nullptr},
};

}  // namespace

// The arrays are indexed by the kind's numeric value, so their order must follow QuantityKind.
// They are static so the name strings outlive the call.
PyTypeObject* create_quantity_type(PyObject* module, QuantityKind kind) {
    // The doc slot carries the constructor's text signature; the class docstring itself is empty.
    static const std::string DOCS[] = {"Currency(amount)\n--\n\n", "Tonnage(amount)\n--\n\n", "Percent(amount)\n--\n\n"};
    static const std::string NAMES[] = {"zerith.Currency", "zerith.Tonnage", "zerith.Percent"};
    const auto index = static_cast<size_t>(kind);
    // The shared slot table is copied, so each class gets its own doc entry without changing
    // QUANTITY_SLOTS.
    PyType_Slot slots[std::size(QUANTITY_SLOTS)];
    std::copy(std::begin(QUANTITY_SLOTS), std::end(QUANTITY_SLOTS), slots);
    for (auto& slot : slots) {
        if (slot.slot == Py_tp_doc) slot.pfunc = const_cast<char*>(DOCS[index].c_str());
    }
    PyType_Spec spec{NAMES[index].c_str(), sizeof(QuantityObject), 0,
                     Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
    return reinterpret_cast<PyTypeObject*>(PyType_FromModuleAndSpec(module, &spec, nullptr));
}

// Every quantity result makes one, so it is made as the classes' inherited
// tp_alloc would make it (no GC, fixed size: memory that their tp_free,
// PyObject_Free, takes back), without zeroing what is written at once.
PyObject* new_quantity(const Quantity& quantity) {
    // Bypasses tp_new and Quantity::make, because the quantity is already built and valid.
    void* memory = PyObject_Malloc(sizeof(QuantityObject));
    if (!memory) return PyErr_NoMemory();
    auto* self = reinterpret_cast<QuantityObject*>(PyObject_Init(static_cast<PyObject*>(memory), quantity_type(quantity.kind)));
    // Placement new constructs the Quantity in raw memory that PyObject_Init did not zero.
    new (&self->quantity) Quantity(quantity);
    return reinterpret_cast<PyObject*>(self);
}

}  // namespace zerith::bindings
