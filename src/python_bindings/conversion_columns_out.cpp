// Result columns out to Arrow as buffers the extension fills.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "engine/values/collection.h"
#include "python_bindings/classes.h"
#include "python_bindings/conversion_columns.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

namespace {

// A bytes object of `size` bytes, filled by `fill(char*)` before anyone sees it.
template <class Fill>
PyRef new_bytes(size_t size, Fill fill) {
    // Null data makes CPython allocate uninitialised storage, which `fill` writes in place. If
    // allocation fails, `fill` is skipped and a null ref comes back with a MemoryError set.
    PyRef bytes(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
    if (bytes) fill(PyBytes_AsString(bytes.get()));
    return bytes;
}

// The builders below read a column through `read(i)`, which gives row i's
// value or nullopt/null for a cell of another kind (a typed column may still
// hold blanks, which only the cell road hands to Arrow); then there are no
// buffers and no error. One pass: columns are large.
template <class T, class Read>
PyRef fixed_width(size_t rows, Read read) {
    // The first row whose read fails clears `complete` and stops the loop. The partly filled bytes
    // are then dropped, and a null ref is returned with no error set, which the caller turns into
    // None. If the allocation fails, `complete` stays true and the null bytes come back with their
    // error.
    bool complete = true;
    PyRef bytes = new_bytes(rows * sizeof(T), [&](char* out) {
        for (size_t i = 0; i < rows && complete; ++i) {
            const std::optional<T> value = read(i);
            complete = value.has_value();
            if (complete) std::memcpy(out + i * sizeof(T), &*value, sizeof(T));
        }
    });
    return complete ? std::move(bytes) : PyRef();
}

// ("kind", buffer) when there is one; null, with an error set or not, otherwise.
PyRef described(const char* kind, PyRef buffer) {
    // A null buffer passes straight through, keeping whatever error state it had.
    if (!buffer) return PyRef();
    return PyRef(Py_BuildValue("(sO)", kind, buffer.get()));
}

// Decimals at one scale as Arrow's 128-bit two's complement; none when a
// value needs more than 38 digits there, or more places than `fixed_scale`.
template <class Amount>
PyRef decimal_column(size_t rows, Amount amount, std::optional<uint32_t> fixed_scale) {
    uint32_t scale = 0;
    // The first pass finds the widest scale: 1.5 and 2.25 give scale 2. Any cell that is not a
    // decimal ends with no buffers and no error.
    for (size_t i = 0; i < rows; ++i) {
        const std::optional<Decimal> d = amount(i);
        if (!d) return PyRef();
        scale = std::max<uint32_t>(scale, d->scale);
    }
    // A quantity has fixed places. A value with more places could not be written without rounding,
    // so the column goes cell by cell; values with fewer places are padded up to the fixed scale.
    if (fixed_scale) {
        if (scale > *fixed_scale) return PyRef();
        scale = *fixed_scale;
    }
    // powers[k] scales a mantissa up k places; below bounds[k] it stays within 38 digits.
    static constexpr auto TABLES = [] {
        std::array<u128, Decimal::MAX_SCALE + 1> powers{}, bounds{};
        u128 limit = 1;
        for (int i = 0; i < 38; ++i) limit *= 10;
        powers[0] = 1;
        for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
        for (size_t i = 0; i < powers.size(); ++i) bounds[i] = limit / powers[i];
        return std::pair(powers, bounds);
    }();
    bool fits = true;
    PyRef data = new_bytes(rows * sizeof(u128), [&](char* out) {
        for (size_t i = 0; i < rows && fits; ++i) {
            const Decimal d = *amount(i);
            // Never negative, because `scale` is either the widest scale or a fixed scale no
            // narrower than any cell.
            const uint32_t places = scale - d.scale;
            // A value that doesn't fit stops the loop, and its bytes are thrown away below.
            // Negatives are stored as two's complement: -2.25 at scale 3 is mantissa 2250, stored
            // as 2^128 - 2250.
            fits = d.mantissa() < TABLES.second[places];
            const u128 mantissa = d.mantissa() * TABLES.first[places];
            const u128 stored = d.negative ? ~mantissa + 1 : mantissa;
            std::memcpy(out + i * sizeof(u128), &stored, sizeof stored);
        }
    });
    // A failed allocation returns with its MemoryError set; a value that doesn't fit returns with
    // no error.
    if (!data || !fits) return PyRef();
    return PyRef(Py_BuildValue("(sIO)", "decimal", scale, data.get()));
}

// Maps a type name back to its quantity kind by comparing it with each kind's keyword.
std::optional<QuantityKind> quantity_named(std::string_view name) {
    for (auto kind : {QuantityKind::Currency, QuantityKind::Tonnage, QuantityKind::Percent})
        if (quantity_keyword(kind) == name) return kind;
    return std::nullopt;
}

template <class Text>
PyRef text_column(size_t rows, Text text) {
    size_t total = 0;
    // The first pass sums the text lengths and gives up at the first cell that is not text.
    // Arrow's utf8 offsets are int32, so a total above INT32_MAX bytes goes cell by cell.
    for (size_t i = 0; i < rows; ++i) {
        const std::optional<std::string_view> cell = text(i);
        if (!cell) return PyRef();
        total += cell->size();
    }
    if (total > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return PyRef();
    PyRef offsets(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>((rows + 1) * sizeof(int32_t))));
    // The data buffer is only made once the offsets buffer exists; either allocation failing
    // returns null with a MemoryError set.
    PyRef data(offsets ? PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(total)) : nullptr);
    if (!data) return PyRef();
    char* bounds = PyBytes_AsString(offsets.get());
    char* out = PyBytes_AsString(data.get());
    int32_t end = 0;
    std::memcpy(bounds, &end, sizeof end);
    // Each offset is the running end, written with memcpy so the buffer's alignment doesn't
    // matter: cells "ab", "" and "xyz" give offsets 0,2,2,5 and data "abxyz".
    for (size_t i = 0; i < rows; ++i) {
        const std::string_view cell = *text(i);
        std::memcpy(out + end, cell.data(), cell.size());
        end += static_cast<int32_t>(cell.size());
        std::memcpy(bounds + (i + 1) * sizeof end, &end, sizeof end);
    }
    return PyRef(Py_BuildValue("(sOO)", "utf8", offsets.get(), data.get()));
}

// Arrow's booleans are bits, least significant first.
template <class Flag>
PyRef boolean_column(size_t rows, Flag flag) {
    bool complete = true;
    // (rows + 7) / 8 bytes hold one bit per row, zeroed first so that only true rows need a write.
    // Row 10, for example, sets bit 2 of byte 1.
    PyRef bits = new_bytes((rows + 7) / 8, [&](char* out) {
        std::memset(out, 0, (rows + 7) / 8);
        for (size_t i = 0; i < rows && complete; ++i) {
            const std::optional<bool> set = flag(i);
            complete = set.has_value();
            if (complete && *set) out[i / 8] = static_cast<char>(out[i / 8] | (1 << (i % 8)));
        }
    });
    return complete ? described("bool", std::move(bits)) : PyRef();
}

// Dividing nanos by 1000 drops any sub-microsecond part: seconds 3600 and nanos 500,000,000 give
// 3,600,500,000.
int64_t micros_of_day(const Time& time) { return int64_t{time.seconds} * 1'000'000 + time.nanos / 1000; }
// Days since 1970 times 86,400,000,000 µs per day, plus the time of day. A date before 1970 gives
// a negative count.
int64_t micros_since_epoch(const DateTime& at) { return int64_t{at.date.days} * 86'400'000'000 + micros_of_day(at.time); }

template <class T>
std::optional<T> held(const Value& cell) {
    // Yields a copy when the Value holds exactly T, and nullopt for any other alternative, blanks
    // included.
    const auto* value = std::get_if<T>(&cell);
    return value ? std::optional<T>(*value) : std::nullopt;
}

// The buffers of a column of boxed values, or None where its cells must go one by one.
PyRef boxed_buffers(const std::vector<Value>& cells, const Type& type) {
    // A parameterised type gets an empty name that matches no branch, so its cells go one by one.
    const std::string name = type.has_args() ? std::string() : type.name;
    const size_t rows = cells.size();
    if (name == "int") {
        return described("int64", fixed_width<int64_t>(rows, [&](size_t i) {
                             // A single cell of another kind, such as a blank, sends the whole
                             // column cell by cell.
                             return cells[i].is_int() ? std::optional(cells[i].int_value()) : std::nullopt;
                         }));
    }
    if (name == "decimal")
        return decimal_column(rows, [&](size_t i) {
            return cells[i].is_decimal() ? std::optional(cells[i].decimal_value()) : std::nullopt;
        }, std::nullopt);
    // Quantity types write at their kind's fixed places, while plain decimals take the widest
    // scale among the cells.
    if (auto kind = quantity_named(name)) {
        return decimal_column(rows, [&](size_t i) {
            const auto* quantity = std::get_if<Quantity>(&cells[i]);
            return quantity ? std::optional(quantity->amount) : std::nullopt;
        }, quantity_places(*kind));
    }
    if (name == "text") {
        return text_column(rows, [&](size_t i) -> std::optional<std::string_view> {
            const auto* text = std::get_if<std::string>(&cells[i]);
            return text ? std::optional<std::string_view>(*text) : std::nullopt;
        });
    }
    if (name == "boolean") return boolean_column(rows, [&](size_t i) { return held<bool>(cells[i]); });
    if (name == "date") {
        return described("date32", fixed_width<int32_t>(rows, [&](size_t i) {
                             auto day = held<Date>(cells[i]);
                             return day ? std::optional(day->days) : std::nullopt;
                         }));
    }
    if (name == "datetime") {
        return described("timestamp_us", fixed_width<int64_t>(rows, [&](size_t i) -> std::optional<int64_t> {
                             auto at = held<DateTime>(cells[i]);
                             if (!at) return std::nullopt;
                             return micros_since_epoch(*at);
                         }));
    }
    if (name == "time") {
        return described("time64_us", fixed_width<int64_t>(rows, [&](size_t i) -> std::optional<int64_t> {
                             auto time = held<Time>(cells[i]);
                             if (!time) return std::nullopt;
                             return micros_of_day(*time);
                         }));
    }
    // Any other type name gives null with no error set.
    return PyRef();
}

// The type text every cell of an unboxed lane has.
std::string_view lane_type(const Cells& cells) {
    // A boxed lane has no single type, so it gets empty text, which matches no declared name.
    switch (cells.lane()) {
        case CellLane::Int: return "int";
        case CellLane::Decimal: return "decimal";
        case CellLane::Quantity: return quantity_keyword(cells.kind());
        case CellLane::Bool: return "boolean";
        case CellLane::Date: return "date";
        case CellLane::DateTime: return "datetime";
        case CellLane::Time: return "time";
        case CellLane::Text: return "text";
        case CellLane::Boxed: break;
    }
    return "";
}

// The same read straight from an unboxed lane whose cells have the declared type.
PyRef column_buffers(const Cells& cells, const Type& type) {
    const size_t rows = cells.size();
    // Boxed cells, parameterised types and lanes that don't match the declared type are read as
    // Values through with_values.
    if (cells.lane() == CellLane::Boxed || type.has_args() || type.name != lane_type(cells))
        return cells.with_values([&](const std::vector<Value>& values) { return boxed_buffers(values, type); });
    switch (cells.lane()) {
        case CellLane::Boxed: break;
        case CellLane::Int:
            // Reads from a typed lane never fail, so only allocation, the 38-digit limit or the
            // text size limit can stop these builders.
            return described("int64", fixed_width<int64_t>(rows, [&](size_t i) { return std::optional(cells.ints()[i]); }));
        case CellLane::Decimal:
            return decimal_column(rows, [&](size_t i) { return std::optional(cells.decimals()[i]); }, std::nullopt);
        case CellLane::Quantity:
            return decimal_column(rows, [&](size_t i) { return std::optional(cells.decimals()[i]); },
                                  quantity_places(cells.kind()));
        case CellLane::Bool: return boolean_column(rows, [&](size_t i) { return std::optional(cells.bools()[i] != 0); });
        case CellLane::Date:
            return described("date32", fixed_width<int32_t>(rows, [&](size_t i) { return std::optional(cells.days()[i]); }));
        case CellLane::DateTime:
            return described("timestamp_us", fixed_width<int64_t>(rows, [&](size_t i) {
                                 return std::optional(micros_since_epoch(cells.datetimes()[i]));
                             }));
        case CellLane::Time:
            return described("time64_us", fixed_width<int64_t>(rows, [&](size_t i) {
                                 return std::optional(micros_of_day(cells.times()[i]));
                             }));
        case CellLane::Text:
            return text_column(rows, [&](size_t i) { return std::optional(cells.text(i)); });
    }
    // Reached only for Boxed, which the check above has already sent away.
    return PyRef();
}

// One (name, buffers or None) pair.
bool append_column(PyObject* list, const std::string& name, PyRef buffers) {
    // Null buffers with an error set is a real failure. Null with no error becomes None in the
    // pair.
    if (!buffers && PyErr_Occurred()) return false;
    PyRef text(new_text(name));
    // PyTuple_Pack takes its own references, so `text` and `buffers` are released when the list
    // holds the entry.
    PyRef entry(text ? PyTuple_Pack(2, text.get(), buffers ? buffers.get() : Py_None) : nullptr);
    return entry && PyList_Append(list, entry.get()) == 0;
}

}  // namespace

PyObject* columns_to_buffers(const Value& value) {
    PyRef list(PyList_New(0));
    if (!list) return nullptr;
    size_t rows = 0;
    // A table's columns follow its schema order, each read against its declared type.
    if (value.is<std::shared_ptr<const Table>>()) {
        const Table& table = *value.as<std::shared_ptr<const Table>>();
        rows = table.row_count();
        for (size_t i = 0; i < table.schema.size(); ++i)
            if (!append_column(list.get(), table.schema[i].first,
                               column_buffers(*table.columns[i], table.schema[i].second)))
                return nullptr;
    } else if (value.is<std::shared_ptr<const Column>>()) {
        const Column& column = *value.as<std::shared_ptr<const Column>>();
        rows = column.cells->size();
        if (!append_column(list.get(), column.name, column_buffers(*column.cells, column.element_type)))
            return nullptr;
    } else if (value.is<std::shared_ptr<const Array>>()) {
        const Array& array = *value.as<std::shared_ptr<const Array>>();
        rows = array.size();
        // An array may hold typed cells or plain values; either way it becomes a single pair named
        // "".
        PyRef buffers = array.cells() ? column_buffers(*array.cells(), array.element_type)
                                      : boxed_buffers(array.values(), array.element_type);
        if (!append_column(list.get(), "", std::move(buffers))) return nullptr;
    } else {
        // Returns a new reference to None for any value that is not a table, column or array; the
        // empty list is released by PyRef.
        Py_RETURN_NONE;
    }
    // "n" packs the row count as Py_ssize_t. "O" adds a reference to the list, so the local PyRef
    // can drop its own.
    return Py_BuildValue("(nO)", static_cast<Py_ssize_t>(rows), list.get());
}

}  // namespace zerith::bindings
