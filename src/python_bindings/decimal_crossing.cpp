#include "python_bindings/decimal_crossing.h"

#include <string>
#include <string_view>
#include <utility>

#include "python_bindings/py_ref.h"
#include "python_bindings/python_classes.h"
#include "python_bindings/testing_hooks.h"

namespace zerith::bindings {

namespace {

// The C implementation's object: a libmpdec number whose coefficient is held
// in base 10^19 words, the first four of them inside the object itself.
struct MpdView {
    uint8_t flags;
    Py_ssize_t exponent;
    Py_ssize_t digits;
    Py_ssize_t length;     // words in use
    Py_ssize_t allocated;  // words available at `words`
    uint64_t* words;       // least significant first
};
struct DecimalView {
    PyObject base;
    Py_hash_t hash;  // -1 until asked
    MpdView number;
    uint64_t inline_words[4];
};

constexpr uint8_t NEGATIVE = 1;
constexpr uint8_t SPECIAL = 2 | 4 | 8;  // infinity, NaN, signalling NaN
constexpr uint8_t STATIC = 16;          // the number lives in the object
constexpr uint8_t STATIC_WORDS = 32;    // ... and so do its words
constexpr uint64_t RADIX = 10'000'000'000'000'000'000ULL;
constexpr Py_ssize_t INLINE_WORDS = 4;

enum class Road { Unchecked, Direct, Text };
Road ROAD = Road::Unchecked;
allocfunc ALLOCATE = nullptr;

// As the text of the same number would parse: finite, a coefficient of 96
// bits, at most 28 places, and a positive exponent only while the whole
// number still fits. Anything else takes the text road and its messages.
std::optional<Decimal> read_view(const DecimalView& view) {
    const MpdView& number = view.number;
    if ((number.flags & SPECIAL) || number.length < 1 || number.length > 2 || !number.words) return std::nullopt;
    u128 coefficient = number.words[0];
    if (number.length == 2) coefficient += static_cast<u128>(number.words[1]) * RADIX;
    if (coefficient > Decimal::MAX_MANTISSA) return std::nullopt;
    const bool negative = number.flags & NEGATIVE;
    const Py_ssize_t exponent = number.exponent;
    if (exponent <= 0) {
        if (exponent < -static_cast<Py_ssize_t>(Decimal::MAX_SCALE)) return std::nullopt;
        return Decimal::from_parts(coefficient, static_cast<uint32_t>(-exponent), negative);
    }
    if (coefficient == 0) return Decimal::from_parts(0, 0, negative);
    if (exponent > static_cast<Py_ssize_t>(Decimal::MAX_SCALE) || coefficient > detail::MAX_BEFORE_RAISE[exponent])
        return std::nullopt;
    return Decimal::from_parts(coefficient * detail::POWERS_OF_TEN[exponent], 0, negative);
}

Py_ssize_t digits_of(u128 coefficient) {
    Py_ssize_t digits = 1;
    while (digits <= static_cast<Py_ssize_t>(Decimal::MAX_SCALE) && coefficient >= detail::POWERS_OF_TEN[digits])
        ++digits;
    return digits;
}

// What the class's own constructor makes of the text of `d`, field for field.
PyObject* make_view(PyTypeObject* type, const Decimal& d) {
    auto* view = reinterpret_cast<DecimalView*>(ALLOCATE(type, 0));
    if (!view) return nullptr;
    const u128 coefficient = d.mantissa();
    if (d.hi == 0 && d.lo < RADIX) {
        view->inline_words[0] = d.lo;
        view->inline_words[1] = 0;
    } else {
        view->inline_words[0] = static_cast<uint64_t>(coefficient % RADIX);
        view->inline_words[1] = static_cast<uint64_t>(coefficient / RADIX);
    }
    view->hash = -1;
    view->number = MpdView{
        static_cast<uint8_t>(STATIC | STATIC_WORDS | (d.negative ? NEGATIVE : 0)),
        -static_cast<Py_ssize_t>(d.scale),
        digits_of(coefficient),
        view->inline_words[1] ? 2 : 1,
        INLINE_WORDS,
        view->inline_words,
    };
    return reinterpret_cast<PyObject*>(view);
}

bool same(const Decimal& a, const Decimal& b) {
    return a.lo == b.lo && a.hi == b.hi && a.scale == b.scale && a.negative == b.negative;
}

PyObject* construct(PyObject* cls, std::string_view text) {
    PyRef argument(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    return argument ? PyObject_CallFunctionObjArgs(cls, argument.get(), nullptr) : nullptr;
}

bool same_text(PyObject* a, PyObject* b) {
    PyRef x(PyObject_Str(a)), y(PyObject_Str(b));
    return x && y && PyUnicode_Compare(x.get(), y.get()) == 0 && !PyErr_Occurred();
}

// One sample: the class's own object must read as its text parses (or not at
// all, for what the text road alone takes), and an object made here from that
// value must show the text the class's constructor gives the value's text.
bool sample_agrees(PyObject* cls, std::string_view text, bool fits) {
    PyRef made_by_class(construct(cls, text));
    if (!made_by_class || Py_TYPE(made_by_class.get()) != reinterpret_cast<PyTypeObject*>(cls)) return false;
    const auto& view = *reinterpret_cast<const DecimalView*>(made_by_class.get());
    auto read = read_view(view);
    if (!fits) return !read;
    auto parsed = decimal_parse(text);
    if (!read || !parsed || !same(*read, *parsed)) return false;
    if (view.number.words != view.inline_words || view.number.allocated != INLINE_WORDS) return false;
    PyRef made_here(make_view(reinterpret_cast<PyTypeObject*>(cls), *read));
    PyRef expected(construct(cls, decimal_to_string(*read)));
    return made_here && expected && same_text(made_here.get(), expected.get()) &&
           PyObject_RichCompareBool(made_here.get(), expected.get(), Py_EQ) == 1;
}

bool layout_holds(PyObject* cls) {
    if (!PyType_Check(cls)) return false;
    PyRef size(PyObject_GetAttrString(cls, "__basicsize__"));
    if (!size || PyLong_AsSsize_t(size.get()) != static_cast<Py_ssize_t>(sizeof(DecimalView))) return false;
    ALLOCATE = reinterpret_cast<allocfunc>(PyType_GetSlot(reinterpret_cast<PyTypeObject*>(cls), Py_tp_alloc));
    if (!ALLOCATE) return false;
    static constexpr std::pair<std::string_view, bool> SAMPLES[] = {
        {"-12.345", true},
        {"0", true},
        {"-0.00", true},
        {"1234567890123456789012.3456", true},
        {"79228162514264337593543950335", true},
        {"-0.0000000000000000000000000001", true},
        {"1.5E+3", true},
        {"NaN", false},
        {"-Infinity", false},
        {"79228162514264337593543950336", false},
        {"1E-29", false},
        {"1E+40", false},
    };
    for (const auto& [text, fits] : SAMPLES)
        if (!sample_agrees(cls, text, fits)) return false;
    return true;
}

bool direct(PyObject* cls) {
    if (ROAD == Road::Unchecked) {
        // The check runs the class's own code; whatever it raises only closes the road.
        PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        ROAD = layout_holds(cls) ? Road::Direct : Road::Text;
        PyErr_Clear();
        PyErr_Restore(type, value, traceback);
    }
    return ROAD == Road::Direct;
}

}  // namespace

std::optional<Decimal> read_decimal_directly(PyObject* cls, PyObject* object) {
    if (!direct(cls)) return std::nullopt;
    return read_view(*reinterpret_cast<const DecimalView*>(object));
}

PyObject* make_decimal_directly(PyObject* cls, const Decimal& d) {
    if (!direct(cls)) return nullptr;
    return make_view(reinterpret_cast<PyTypeObject*>(cls), d);
}

PyObject* decimal_crossing_hook(PyObject*, PyObject* args) {
    PyObject* enabled = nullptr;
    if (!read_switch(args, "_decimal_crossing", enabled)) return nullptr;
    PyObject* cls = decimal_class();
    if (!cls) return nullptr;
    const bool before = direct(cls);
    if (enabled != Py_None) ROAD = enabled == Py_True ? Road::Unchecked : Road::Text;
    return PyBool_FromLong(before);
}

}  // namespace zerith::bindings
