// DataFrame and Arrow columns in from the buffers zerith._inputs hands over.
#include "python_bindings/conversion_columns.h"

#include <cstring>
#include <string_view>

#include "platform/huge_pages.h"
#include "platform/unicode.h"
#include "python_bindings/boundary.h"
#include "python_bindings/conversion.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

namespace {

// Nanoseconds in a 24-hour day. A datetime64 unit must divide this exactly, so that datetime_of
// can split a count into whole days and a remainder.
constexpr int64_t NANOS_PER_DAY = 86'400'000'000'000;

// Reads item `index` of the description as bytes and views the bytes object's own storage, so the
// view is only good while the tuple keeps that object. A missing index keeps PyTuple_GetItem's
// error, and an item that is not bytes gets a TypeError.
std::optional<std::string_view> bytes_at(PyObject* description, Py_ssize_t index) {
    PyObject* item = PyTuple_GetItem(description, index);
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (!item || !PyBytes_Check(item) || PyBytes_AsStringAndSize(item, &data, &size) < 0) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "a column buffer must be bytes");
        return std::nullopt;
    }
    return std::string_view(data, static_cast<size_t>(size));
}

// On failure (a missing index, an item that is not an int, or overflow) Python's error stays set.
// The PyErr_Occurred check tells a real -1 apart from a failed read.
std::optional<int64_t> int_at(PyObject* description, Py_ssize_t index) {
    PyObject* item = PyTuple_GetItem(description, index);
    if (!item) return std::nullopt;
    const long long value = PyLong_AsLongLong(item);
    if (value == -1 && PyErr_Occurred()) return std::nullopt;
    return value;
}

// Copies element `index` out with memcpy, so the buffer need not be aligned for T. The caller
// keeps `index` inside the buffer.
template <class T>
T element(std::string_view data, size_t index) {
    T value;
    std::memcpy(&value, data.data() + index * sizeof(T), sizeof(T));
    return value;
}

// `add(raw, values)` appends one cell's value in place; false with an error set.
// Room for `count` values, in huge pages when large.
template <class T>
LaneVector<T> column_of(size_t count) {
    LaneVector<T> values;
    reserve_large(values, count);
    return values;
}

// `convert(raw)` gives one cell's element, or nullopt with an error set.
template <class T, class Convert>
auto fixed_width(std::string_view data, Py_ssize_t& failed_row, Convert convert)
    -> std::optional<LaneVector<typename std::invoke_result_t<Convert, T>::value_type>> {
    using Out = typename std::invoke_result_t<Convert, T>::value_type;
    // A buffer that is not a whole multiple of the element size can't be split into cells. No cell
    // is to blame, so failed_row stays -1.
    if (data.size() % sizeof(T)) {
        PyErr_SetString(PyExc_ValueError, "a column buffer's size must be a whole number of cells");
        return std::nullopt;
    }
    LaneVector<Out> values = column_of<Out>(data.size() / sizeof(T));
    for (size_t row = 0; row < data.size() / sizeof(T); ++row) {
        // The first element that `convert` rejects records its row and drops every value built so
        // far.
        std::optional<Out> out = convert(element<T>(data, row));
        if (!out) {
            failed_row = static_cast<Py_ssize_t>(row);
            return std::nullopt;
        }
        values.push_back(std::move(*out));
    }
    return values;
}

// `make` takes the lane, or what it becomes (decimals a store).
template <class Lane, class Made>
std::optional<CellsPtr> cells_of(std::optional<Lane> elements, CellsPtr (*make)(Made)) {
    // A failed lane passes its nullopt through without calling `make`, so the builder's error and
    // failed_row stand.
    if (!elements) return std::nullopt;
    return make(std::move(*elements));
}

// A count of `unit` nanoseconds since 1970, cut to whole microseconds as a
// Python datetime holds it.
std::optional<DateTime> datetime_of(int64_t count, int64_t unit) {
    // The two range ends are day numbers, computed once on the first call; both dates are taken to
    // be valid.
    static const int32_t first_day = date_from_ymd(MIN_YEAR, 1, 1)->days;
    static const int32_t last_day = date_from_ymd(MAX_YEAR, 12, 31)->days;
    const int64_t per_day = NANOS_PER_DAY / unit;
    // Division truncates toward zero, so a negative count leaves a negative remainder. Stepping
    // back one day moves `rest` into [0, per_day): count -1 with unit 1 gives days -1 and rest
    // 86,399,999,999,999.
    int64_t days = count / per_day;
    int64_t rest = count % per_day;
    if (rest < 0) {
        rest += per_day;
        --days;
    }
    if (days < first_day || days > last_day) {
        raise_zerith_message(DATETIME_OUT_OF_RANGE);
        return std::nullopt;
    }
    // rest * unit is nanoseconds into the day and stays below NANOS_PER_DAY, and dividing by 1000
    // drops the sub-microsecond digits. The example above gives 86,399,999,999 µs, which is
    // seconds 86,399 and nanos 999,999,000.
    const int64_t micros = rest * unit / 1000;
    return DateTime{Date{static_cast<int32_t>(days)},
                    Time{static_cast<uint32_t>(micros / 1'000'000), static_cast<uint32_t>(micros % 1'000'000 * 1000)}};
}

template <class Offset>
std::optional<CellsPtr> text_column(std::string_view offsets, std::string_view data, Py_ssize_t& failed_row) {
    const size_t count = offsets.size() / sizeof(Offset);
    // n cells need n+1 offsets. An empty offsets buffer is refused, and a single offset gives a
    // column with no cells.
    if (offsets.size() % sizeof(Offset) || count == 0) {
        PyErr_SetString(PyExc_ValueError, "text offsets must hold one more entry than the column has cells");
        return std::nullopt;
    }
    std::vector<size_t> bounds = column_of<size_t>(count);
    std::string texts;
    bounds.push_back(0);
    // The first offset need not be 0; bounds are rebased so that `texts` starts at 0.
    size_t start = static_cast<size_t>(element<Offset>(offsets, 0));
    for (size_t row = 0; row + 1 < count; ++row) {
        const auto end = static_cast<size_t>(element<Offset>(offsets, row + 1));
        // Because start <= end, checking only `end` against the data also keeps `start` in range.
        if (start > end || end > data.size()) {
            PyErr_SetString(PyExc_ValueError, "text offsets out of order or past the data");
            return std::nullopt;
        }
        std::string_view text = data.substr(start, end - start);
        // ASCII bytes step one at a time. Any other lead byte goes to unicode::decode_next, which
        // is relied on to move `i` past the sequence when it succeeds.
        for (size_t i = 0; i < text.size();) {
            if (static_cast<unsigned char>(text[i]) < 0x80) {
                ++i;
            } else if (!unicode::decode_next(text, i)) {
                failed_row = static_cast<Py_ssize_t>(row);
                raise_zerith_message("Can't convert text that is not valid UTF-8 to a zerith value.");
                return std::nullopt;
            }
        }
        texts += text;
        // Cell k spans bounds[k] to bounds[k+1] in `texts`: offsets 0,3,3,5 over "abcde" give
        // "abc", "" and "de", with bounds 0,3,3,5.
        bounds.push_back(texts.size());
        start = end;
    }
    return Cells::of_texts(std::move(bounds), std::move(texts));
}

}  // namespace

std::optional<CellsPtr> column_from_buffers(PyObject* description, Py_ssize_t& failed_row) {
    // Starting at -1 means any failure before a cell is read blames the description.
    failed_row = -1;
    PyObject* kind_object = PyTuple_Check(description) ? PyTuple_GetItem(description, 0) : nullptr;
    // A non-tuple, an empty tuple or a first item that is not str leaves `kind` null. An error set
    // by PyUnicode_AsUTF8AndSize is kept.
    const char* kind = kind_object && PyUnicode_Check(kind_object) ? PyUnicode_AsUTF8AndSize(kind_object, nullptr) : nullptr;
    if (!kind) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "a column description must start with its kind");
        return std::nullopt;
    }
    const std::string_view name(kind);
    // Every kind carries its main buffer at index 1, so it is read before dispatch.
    auto data = bytes_at(description, 1);
    if (!data) return std::nullopt;
    if (name == "int64") {
        return cells_of(fixed_width<int64_t>(*data, failed_row, [](int64_t v) { return std::optional(v); }),
                        Cells::of_ints);
    }
    if (name == "bool") {
        // Each nonzero byte becomes 1, so of_bools only ever receives 0 or 1.
        return cells_of(fixed_width<uint8_t>(*data, failed_row,
                                             [](uint8_t v) { return std::optional<uint8_t>(v != 0); }),
                        Cells::of_bools);
    }
    if (name == "float64") {
        // A double that double_to_decimal can't convert raises its zerith error, and that row is
        // reported.
        return cells_of(fixed_width<double>(*data, failed_row, [](double v) { return double_to_decimal(v); }),
                        Cells::of_decimals);
    }
    if (name == "datetime64") {
        auto unit = int_at(description, 2);
        if (!unit) return std::nullopt;
        // Units of 1 (ns), 1,000 (µs) and 1,000,000 (ms) divide a day; a unit of 7 does not.
        if (*unit <= 0 || NANOS_PER_DAY % *unit) {
            PyErr_SetString(PyExc_ValueError, "a datetime64 unit must divide a day");
            return std::nullopt;
        }
        return cells_of(fixed_width<int64_t>(*data, failed_row, [unit = *unit](int64_t v) { return datetime_of(v, unit); }),
                        Cells::of_datetimes);
    }
    if (name == "utf8") {
        auto text = bytes_at(description, 2);
        // The width is read only after the text buffer was read, so the first error set is the one
        // reported.
        auto width = text ? int_at(description, 3) : std::nullopt;
        if (!width) return std::nullopt;
        if (*width == 4) return text_column<int32_t>(*data, *text, failed_row);
        if (*width == 8) return text_column<int64_t>(*data, *text, failed_row);
    }
    // Reached for an unknown kind, and for utf8 with an offset width other than 4 or 8.
    PyErr_Format(PyExc_ValueError, "unknown column description %s", kind);
    return std::nullopt;
}

}  // namespace zerith::bindings
