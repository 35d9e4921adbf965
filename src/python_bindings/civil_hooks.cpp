// _zerith._civil(op, *operands) for the calendar and Unicode tests. Dates go in
// as (year, month, day) and come out as (year, month, day); times as (seconds
// of the day, nanoseconds). None stands for "no such date/time"; a formatting
// failure raises ValueError(message).
#define PY_SSIZE_T_CLEAN  // the "s#" formats below need Py_ssize_t lengths
#include "python_bindings/testing_hooks.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/civil_time.h"
#include "platform/unicode.h"
#include "python_bindings/boundary.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {
namespace {

// Copies the bytes with an explicit length, so the view needs no terminating NUL. Text that is not
// valid UTF-8 yields null with a Python error set.
PyObject* text_object(std::string_view s) {
    return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
}

// Year goes out signed and month and day unsigned, matching the "iII" format the date operands are
// parsed with.
PyObject* ymd_object(Date d) {
    YearMonthDay ymd = date_to_ymd(d);
    return Py_BuildValue("(iII)", ymd.year, ymd.month, ymd.day);
}

// Both branches hand back a new reference, so the caller owns the result either way.
PyObject* optional_date_object(std::optional<Date> d) { return d ? ymd_object(*d) : Py_NewRef(Py_None); }

// A formatting failure carries the engine's message as the ValueError text. Null tells the caller
// to propagate.
PyObject* text_result(const Result<std::string>& text) {
    if (text) return text_object(*text);
    PyErr_SetString(PyExc_ValueError, text.error().message.c_str());
    return nullptr;
}

// Reads (year, month, day) and fails with ValueError for an impossible date.
std::optional<Date> date_argument(int year, unsigned month, unsigned day) {
    auto d = date_from_ymd(year, month, day);
    if (!d) PyErr_SetString(PyExc_ValueError, "not a date in the years 1..9999");
    return d;
}

// Accepts seconds 0..86399 and nanos 0..999999999. For example, (86400, 0) is refused rather than
// rolled into the next day.
std::optional<Time> time_argument(unsigned seconds, unsigned nanos) {
    if (seconds >= 86400 || nanos >= 1'000'000'000) {
        PyErr_SetString(PyExc_ValueError, "not a time of day");
        return std::nullopt;
    }
    return Time{seconds, nanos};
}

// A one-character str as its code point.
std::optional<char32_t> char_argument(const char* text, Py_ssize_t size) {
    // decode_next advances i past the character it decodes. For "ab", 'a' decodes with i = 1 ≠ 2,
    // so the call is refused.
    size_t i = 0;
    std::string_view s(text, static_cast<size_t>(size));
    auto c = unicode::decode_next(s, i);
    if (!c || i != s.size()) {
        PyErr_SetString(PyExc_ValueError, "expected exactly one character");
        return std::nullopt;
    }
    return c;
}

// The three ops that take extra operands parse their own tuples first. All others share the plain
// (year, month, day) parse further down.
PyObject* run_date_op(const char* op, PyObject* operands) {
    int year;
    unsigned month, day;
    if (std::strcmp(op, "from_ymd") == 0) {
        // from_ymd is the only date op that turns an impossible date into None instead of raising,
        // and it returns the day count, not a tuple.
        if (!PyArg_ParseTuple(operands, "iII", &year, &month, &day)) return nullptr;
        auto d = date_from_ymd(year, month, day);
        return d ? PyLong_FromLong(d->days) : Py_NewRef(Py_None);
    }
    if (std::strcmp(op, "add_days") == 0) {
        long long days;
        // "L" reads a C long long, so a Python int outside that range fails the parse with an
        // error set.
        if (!PyArg_ParseTuple(operands, "iIIL", &year, &month, &day, &days)) return nullptr;
        auto d = date_argument(year, month, day);
        // A bad start date raises ValueError. A valid date moved out of range gives None through
        // optional_date_object.
        return d ? optional_date_object(date_add_days(*d, days)) : nullptr;
    }
    if (std::strcmp(op, "format_date") == 0) {
        const char* pattern;
        Py_ssize_t size;
        // The pattern's length is checked with hook_source_fits only after parsing succeeds. A
        // false result returns null.
        if (!PyArg_ParseTuple(operands, "iIIs#", &year, &month, &day, &pattern, &size) ||
            !hook_source_fits(static_cast<size_t>(size)))
            return nullptr;
        auto d = date_argument(year, month, day);
        return d ? text_result(format_date(*d, std::string_view(pattern, static_cast<size_t>(size)))) : nullptr;
    }
    // Every remaining op takes exactly three operands, and the date is validated before the op is
    // matched. So an unmatched name with a bad date reports the date error.
    if (!PyArg_ParseTuple(operands, "iII", &year, &month, &day)) return nullptr;
    auto d = date_argument(year, month, day);
    if (!d) return nullptr;
    if (std::strcmp(op, "to_days") == 0) return PyLong_FromLong(d->days);
    if (std::strcmp(op, "weekday") == 0) return PyLong_FromUnsignedLong(date_iso_weekday(*d));
    if (std::strcmp(op, "day_of_year") == 0) return PyLong_FromUnsignedLong(date_day_of_year(*d));
    // Uses the raw year and month, which the successful date_argument above has shown to form a
    // real date.
    if (std::strcmp(op, "days_in_month") == 0) return PyLong_FromUnsignedLong(days_in_month(year, month));
    if (std::strcmp(op, "iso_week") == 0) {
        IsoWeek week = date_iso_week(*d);
        // The ISO week comes back as (week-year, week number).
        return Py_BuildValue("(iI)", week.year, week.week);
    }
    // Reached only by a name listed in DATE_OPS that none of the branches above matches.
    PyErr_Format(PyExc_ValueError, "unknown op %s", op);
    return nullptr;
}

PyObject* run_time_op(const char* op, PyObject* operands) {
    const char* pattern;
    Py_ssize_t size;
    unsigned seconds, nanos;
    if (std::strcmp(op, "format_time") == 0) {
        // format_time takes (seconds, nanos, pattern) with no date.
        if (!PyArg_ParseTuple(operands, "IIs#", &seconds, &nanos, &pattern, &size) ||
            !hook_source_fits(static_cast<size_t>(size)))
            return nullptr;
        auto t = time_argument(seconds, nanos);
        return t ? text_result(format_time(*t, std::string_view(pattern, static_cast<size_t>(size)))) : nullptr;
    }
    int year;
    unsigned month, day;
    if (std::strcmp(op, "format_datetime") == 0) {
        if (!PyArg_ParseTuple(operands, "iIIIIs#", &year, &month, &day, &seconds, &nanos, &pattern, &size) ||
            !hook_source_fits(static_cast<size_t>(size)))
            return nullptr;
        auto d = date_argument(year, month, day);
        // The time is checked only when the date passed, so at most one ValueError is set. An
        // empty t then covers both failures.
        auto t = d ? time_argument(seconds, nanos) : std::nullopt;
        if (!t) return nullptr;
        return text_result(format_datetime({*d, *t}, std::string_view(pattern, static_cast<size_t>(size))));
    }
    if (std::strcmp(op, "add_seconds") == 0) {
        long long delta;
        if (!PyArg_ParseTuple(operands, "iIIIL", &year, &month, &day, &seconds, &delta)) return nullptr;
        auto d = date_argument(year, month, day);
        // Only whole seconds go in: nanos is fixed at 0, and the result tuple carries no
        // nanoseconds.
        auto t = d ? time_argument(seconds, 0) : std::nullopt;
        if (!t) return nullptr;
        auto moved = datetime_add_seconds({*d, *t}, delta);
        // None when datetime_add_seconds produces no datetime, rather than an error.
        if (!moved) Py_RETURN_NONE;
        YearMonthDay ymd = date_to_ymd(moved->date);
        return Py_BuildValue("(iIII)", ymd.year, ymd.month, ymd.day, moved->time.seconds);
    }
    // now reads no operands, so any operands passed are ignored.
    if (std::strcmp(op, "now") == 0) {
        DateTime now = local_now();
        YearMonthDay ymd = date_to_ymd(now.date);
        return Py_BuildValue("(iIIII)", ymd.year, ymd.month, ymd.day, now.time.seconds, now.time.nanos);
    }
    PyErr_Format(PyExc_ValueError, "unknown op %s", op);
    return nullptr;
}

// All three parse ops take (text, pattern). Text that does not parse gives None, not an exception.
PyObject* run_parse_op(const char* op, PyObject* operands) {
    const char *text, *pattern;
    Py_ssize_t text_size, pattern_size;
    if (!PyArg_ParseTuple(operands, "s#s#", &text, &text_size, &pattern, &pattern_size)) return nullptr;
    std::string_view t(text, static_cast<size_t>(text_size));
    std::string_view p(pattern, static_cast<size_t>(pattern_size));
    if (std::strcmp(op, "parse_date") == 0) return optional_date_object(parse_date(t, p));
    if (std::strcmp(op, "parse_time") == 0) {
        auto time = parse_time(t, p);
        return time ? Py_BuildValue("(II)", time->seconds, time->nanos) : Py_NewRef(Py_None);
    }
    // Only parse_datetime gets here, since run_op forwards just the PARSE_OPS names. As with
    // add_seconds, the nanoseconds are dropped from the tuple.
    auto dt = parse_datetime(t, p);
    if (!dt) Py_RETURN_NONE;
    YearMonthDay ymd = date_to_ymd(dt->date);
    return Py_BuildValue("(iIII)", ymd.year, ymd.month, ymd.day, dt->time.seconds);
}

PyObject* run_char_test(const char* op, char32_t c) {
    struct Test {
        const char* name;
        bool (*test)(char32_t);
    };
    // A linear scan by name over predicate function pointers. Each entry becomes a bool result.
    static constexpr Test TESTS[] = {
        {"is_alphabetic", unicode::is_alphabetic},     {"is_numeric", unicode::is_numeric},
        {"is_alphanumeric", unicode::is_alphanumeric}, {"is_decimal_digit", unicode::is_decimal_digit},
        {"is_whitespace", unicode::is_whitespace},     {"is_combining_mark", unicode::is_combining_mark},
        {"is_printable", unicode::is_printable},
    };
    for (const Test& t : TESTS)
        if (std::strcmp(op, t.name) == 0) return PyBool_FromLong(t.test(c));
    // quote_char and char_width are the single-character ops that return something other than a
    // bool.
    if (std::strcmp(op, "quote_char") == 0) return text_object(quote_char(c));
    if (std::strcmp(op, "char_width") == 0) return PyLong_FromLong(unicode::char_width(c));
    PyErr_Format(PyExc_ValueError, "unknown op %s", op);
    return nullptr;
}

// Receives every name not in the date, time or parse lists. An unknown op therefore still parses
// one text operand. For example, ("bogus", "ab") raises "expected exactly one character", and
// ("bogus", "a") raises "unknown op bogus".
PyObject* run_text_op(const char* op, PyObject* operands) {
    const char* text;
    Py_ssize_t size;
    if (std::strcmp(op, "decode") == 0) {
        // Raw bytes, so malformed UTF-8 can be offered to the decoder.
        if (!PyArg_ParseTuple(operands, "y#", &text, &size)) return nullptr;
        std::string_view s(text, static_cast<size_t>(size));
        // PyRef owns the list, so every early return below releases it.
        PyRef list(PyList_New(0));
        if (!list) return nullptr;
        for (size_t i = 0; i < s.size();) {
            auto c = unicode::decode_next(s, i);
            // One malformed sequence makes the whole answer None, not a partial list.
            if (!c) Py_RETURN_NONE;
            PyRef item(PyLong_FromUnsignedLong(*c));
            if (!item || PyList_Append(list.get(), item.get()) != 0) return nullptr;
        }
        // release hands the list's reference to the caller instead of dropping it with the PyRef.
        return list.release();
    }
    // "s#" gives the UTF-8 bytes of the operand with their byte length, which the string_view
    // below spans.
    if (!PyArg_ParseTuple(operands, "s#", &text, &size)) return nullptr;
    std::string_view s(text, static_cast<size_t>(size));
    if (std::strcmp(op, "quote_name") == 0) return text_object(quote_name(s));
    if (std::strcmp(op, "lower") == 0) return text_object(unicode::to_lower(s));
    if (std::strcmp(op, "upper") == 0) return text_object(unicode::to_upper(s));
    if (std::strcmp(op, "width") == 0) return PyLong_FromSize_t(unicode::display_width(s));
    if (std::strcmp(op, "count_chars") == 0) return PyLong_FromSize_t(unicode::count_chars(s));
    // Anything not matched above must be a single-character op, so the operand is narrowed to one
    // code point before run_char_test.
    auto c = char_argument(text, size);
    return c ? run_char_test(op, *c) : nullptr;
}

// Picks the handler by membership in these name lists. The handlers then match the same names
// again to choose the operation.
PyObject* run_op(const char* op, PyObject* operands) {
    static constexpr const char* DATE_OPS[] = {"from_ymd", "add_days", "format_date", "to_days",
                                               "weekday", "day_of_year", "days_in_month", "iso_week"};
    static constexpr const char* TIME_OPS[] = {"format_time", "format_datetime", "add_seconds", "now"};
    static constexpr const char* PARSE_OPS[] = {"parse_date", "parse_time", "parse_datetime"};
    for (const char* name : DATE_OPS)
        if (std::strcmp(op, name) == 0) return run_date_op(op, operands);
    for (const char* name : TIME_OPS)
        if (std::strcmp(op, name) == 0) return run_time_op(op, operands);
    for (const char* name : PARSE_OPS)
        if (std::strcmp(op, name) == 0) return run_parse_op(op, operands);
    return run_text_op(op, operands);
}

PyObject* civil_hook_unguarded(PyObject*, PyObject* args) {
    Py_ssize_t count = PyTuple_Size(args);
    // At least the op name is required. The operands may be empty.
    if (count < 1) {
        PyErr_SetString(PyExc_TypeError, "_civil(op, *operands)");
        return nullptr;
    }
    // Checked before the op name is read, so this can fail a call whatever the op is.
    if (!hook_texts_fit("_civil", args)) return nullptr;
    // The op is read as a UTF-8 bytes object. The char* passed to run_op points into it, so
    // op_text must outlive that call, which it does by staying in scope.
    PyRef op_text(PyUnicode_AsUTF8String(PyTuple_GetItem(args, 0)));
    if (!op_text) return nullptr;
    // A new tuple of everything after the op, owned here and released after run_op returns.
    PyRef operands(PyTuple_GetSlice(args, 1, count));
    if (!operands) return nullptr;
    return run_op(PyBytes_AsString(op_text.get()), operands.get());
}

}  // namespace

PyObject* civil_hook(PyObject* self, PyObject* args) { return Guard<civil_hook_unguarded>::call(self, args); }

}  // namespace zerith::bindings
