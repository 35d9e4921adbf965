// Duration: months, days and seconds kept apart.
#include <limits>
#include <string>

#include "engine/formatting/format_result.h"
#include "python_bindings/arguments.h"
#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"

namespace zerith::bindings {

namespace {

// Views self as a DurationObject without checking its type, so every caller must pass an instance
// of this class; duration_compare checks the other operand's type before reading it.
const Duration& duration_of(PyObject* self) { return reinterpret_cast<DurationObject*>(self)->duration; }

// Months and days are bounded to int32 because Duration stores them as int32_t, while seconds take
// the full int64 range; for example, Duration(months=2**31) fails in int_argument before any cast
// can truncate it.
PyObject* duration_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static constexpr int64_t INT32_LOW = std::numeric_limits<int32_t>::min();
    static constexpr int64_t INT32_HIGH = std::numeric_limits<int32_t>::max();
    const Signature signature{"Duration", {"months", "days", "seconds"}, 0};
    PyObject* given[3] = {};
    if (!bind_tuple(signature, args, kwargs, given)) return nullptr;
    const int64_t limits[3][2] = {{INT32_LOW, INT32_HIGH},
                                  {INT32_LOW, INT32_HIGH},
                                  {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}};
    // Zeroed so that any part the caller leaves out stays 0, as in Duration(days=3), which yields
    // months=0, days=3, seconds=0.
    int64_t parts[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        // A null slot means the argument was not given, so its zero default is kept.
        if (!given[i]) continue;
        auto part = int_argument(signature, i, given[i], limits[i][0], limits[i][1]);
        if (!part) return nullptr;
        parts[i] = *part;
    }
    auto* self = allocate_instance<DurationObject>(type);
    if (self) self->duration = Duration{static_cast<int32_t>(parts[0]), static_cast<int32_t>(parts[1]), parts[2]};
    return reinterpret_cast<PyObject*>(self);
}

// Months and days are int32 and fit a C long on every platform; seconds are int64 and so need the
// long long constructor.
PyObject* duration_months(PyObject* self, void*) { return PyLong_FromLong(duration_of(self).months); }
PyObject* duration_days(PyObject* self, void*) { return PyLong_FromLong(duration_of(self).days); }
PyObject* duration_seconds(PyObject* self, void*) { return PyLong_FromLongLong(duration_of(self).seconds); }

PyObject* duration_str(PyObject* self) { return new_text(format_result(Value(duration_of(self)))); }

// Spells out all three fields in constructor form, while str uses the engine's own formatting of
// the value.
PyObject* duration_repr(PyObject* self) {
    const Duration& d = duration_of(self);
    return new_text("Duration(months=" + std::to_string(d.months) + ", days=" + std::to_string(d.days) +
                    ", seconds=" + std::to_string(d.seconds) + ")");
}

// A different class gives same_class=false, and the && keeps duration_of from reading other as a
// Duration when it is not one. Because the class lacks Py_TPFLAGS_BASETYPE, an exact type match
// covers every instance.
PyObject* duration_compare(PyObject* self, PyObject* other, int op) {
    const bool same_class = Py_TYPE(other) == Py_TYPE(self);
    return equality_result(op, same_class, same_class && duration_of(self) == duration_of(other));
}

Py_hash_t duration_hash(PyObject* self) {
    const Duration& d = duration_of(self);
    // Negative fields wrap through the uint64 cast, so days=-1 enters the hash as 2**64-1.
    return hash_words({static_cast<uint64_t>(d.months), static_cast<uint64_t>(d.days), static_cast<uint64_t>(d.seconds)});
}

// Pickles as a call of the class with (months, days, seconds) in the positional order duration_new
// binds. The "L" code matches the long long cast of the int64 seconds.
PyObject* duration_reduce(PyObject* self, PyObject*) {
    const Duration& d = duration_of(self);
    return Py_BuildValue("(O(iiL))", reinterpret_cast<PyObject*>(Py_TYPE(self)), d.months, d.days,
                         static_cast<long long>(d.seconds));
}

// A month has no fixed length, so only a duration of days and seconds has a timedelta.
PyObject* duration_to_timedelta(PyObject* self, PyObject*) {
    const Duration& d = duration_of(self);
    // Months are checked first, so Duration(months=1) raises even when days and seconds are zero.
    if (d.months != 0) {
        raise_zerith_message("Can't convert a duration with months to a timedelta: a month has no fixed length.");
        return nullptr;
    }
    // The datetime module is imported on each call rather than cached; an import failure leaves
    // its own error set.
    PyRef datetime_module(PyImport_ImportModule("datetime"));
    if (!datetime_module) return nullptr;
    PyRef timedelta(PyObject_GetAttrString(datetime_module.get(), "timedelta"));
    if (!timedelta) return nullptr;
    // timedelta normalises the pair itself, so days=1, seconds=-1 becomes 0 days and 86399
    // seconds.
    PyObject* converted = PyObject_CallFunction(timedelta.get(), "iL", d.days, static_cast<long long>(d.seconds));
    // Only OverflowError, such as days beyond timedelta's range, is replaced by a ZerithError
    // naming the duration. Any other failure is returned with its error as raised.
    if (!converted && PyErr_ExceptionMatches(PyExc_OverflowError)) {
        PyErr_Clear();
        raise_zerith_message("Can't convert " + format_result(Value(d)) + " to a timedelta: it is out of range.");
    }
    return converted;
}

PyMethodDef DURATION_METHODS[] = {
    {"to_timedelta", guarded_method<duration_to_timedelta>(), METH_NOARGS,
     "to_timedelta($self)\n--\n\n"
     "The same span as a `datetime.timedelta`; a duration with months has\n"
     "none and raises ZerithError."},
    {"__reduce__", guarded_method<duration_reduce>(), METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef DURATION_GETSET[] = {
    {"months", ZERITH_GUARDED_GETTER(duration_months), nullptr, nullptr, nullptr},
    {"days", ZERITH_GUARDED_GETTER(duration_days), nullptr, nullptr, nullptr},
    {"seconds", ZERITH_GUARDED_GETTER(duration_seconds), nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Deallocation goes through release_instance, since the object holds a Duration inline and owns
// nothing else.
PyType_Slot DURATION_SLOTS[] = {
    {Py_tp_new, ZERITH_GUARDED(duration_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(release_instance)},
    {Py_tp_str, ZERITH_GUARDED(duration_str)},
    {Py_tp_repr, ZERITH_GUARDED(duration_repr)},
    {Py_tp_richcompare, ZERITH_GUARDED(duration_compare)},
    {Py_tp_hash, ZERITH_GUARDED(duration_hash)},
    {Py_tp_getset, DURATION_GETSET},
    {Py_tp_methods, DURATION_METHODS},
    {Py_tp_doc, const_cast<char*>(
                    "Duration(months=0, days=0, seconds=0)\n--\n\n"
                    "A calendar-aware span (the engine's Duration type): a number of\n"
                    "months, days, and seconds kept separate rather than collapsed into\n"
                    "one unit, since \"a month\" isn't a fixed number of seconds.")},
    {0, nullptr},
};

// Without Py_TPFLAGS_BASETYPE the class cannot be subclassed, and IMMUTABLETYPE stops Python code
// from setting attributes on it.
PyType_Spec DURATION_SPEC = {"zerith.Duration", sizeof(DurationObject), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, DURATION_SLOTS};

}  // namespace

PyTypeObject* create_duration_type(PyObject* module) {
    return reinterpret_cast<PyTypeObject*>(PyType_FromModuleAndSpec(module, &DURATION_SPEC, nullptr));
}

// Reads the days, seconds and microseconds attributes by name, so any object with integer
// attributes of those names is accepted. The result has zero months.
std::optional<Duration> py_timedelta_to_duration(PyObject* object) {
    PyRef held = PyRef::borrow(object);
    long long parts[3] = {};
    const char* names[] = {"days", "seconds", "microseconds"};
    for (size_t i = 0; i < 3; ++i) {
        PyRef part(PyObject_GetAttrString(held.get(), names[i]));
        if (!part) return std::nullopt;
        parts[i] = PyLong_AsLongLong(part.get());
        // A result of -1 is ambiguous, so PyErr_Occurred decides whether the conversion failed or
        // the value really is -1.
        if (parts[i] == -1 && PyErr_Occurred()) return std::nullopt;
    }
    if (parts[2] != 0) {
        raise_zerith_message("Can't convert a timedelta with a fraction of a second (" + std::to_string(parts[2]) +
                             " microseconds) to a duration, which holds whole seconds.");
        return std::nullopt;
    }
    // timedelta keeps |days| below 10**9 and seconds in [0, 86400), so both fit.
    return Duration{0, static_cast<int32_t>(parts[0]), parts[1]};
}

// Skips the range checks of duration_new, because the Duration already holds its fields at their
// stored widths.
PyObject* new_duration(const Duration& duration) {
    auto* self = allocate_instance<DurationObject>(duration_type());
    if (self) self->duration = duration;
    return reinterpret_cast<PyObject*>(self);
}

}  // namespace zerith::bindings
