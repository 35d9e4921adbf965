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

using Cells = std::span<const Value>;

// A bytes object of `size` bytes, filled by `fill(char*)` before anyone sees it.
template <class Fill>
PyRef new_bytes(size_t size, Fill fill) {
    PyRef bytes(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
    if (bytes) fill(PyBytes_AsString(bytes.get()));
    return bytes;
}

template <class T, class Read>
PyRef fixed_width(Cells cells, Read read) {
    return new_bytes(cells.size() * sizeof(T), [&](char* out) {
        for (size_t i = 0; i < cells.size(); ++i) {
            const T value = read(cells[i]);
            std::memcpy(out + i * sizeof(T), &value, sizeof(T));
        }
    });
}

// Whether every cell holds a T: a typed column may still hold blanks, which
// only the cell road hands to Arrow.
template <class T>
bool all_of_kind(Cells cells) {
    for (const Value& cell : cells)
        if (!cell.is<T>()) return false;
    return true;
}

// ("kind", buffer); null with an error set.
PyRef described(const char* kind, PyRef buffer) {
    if (!buffer) return PyRef();
    return PyRef(Py_BuildValue("(sO)", kind, buffer.get()));
}

// Decimals at one scale as Arrow's 128-bit two's complement; none when a
// value needs more than 38 digits there, or more places than `fixed_scale`.
PyRef decimal_column(Cells cells, const Decimal* (*amount)(const Value&), std::optional<uint32_t> fixed_scale) {
    uint32_t scale = 0;
    for (const Value& cell : cells) {
        const Decimal* d = amount(cell);
        if (!d) return PyRef();
        scale = std::max<uint32_t>(scale, d->scale);
    }
    if (fixed_scale) {
        if (scale > *fixed_scale) return PyRef();
        scale = *fixed_scale;
    }
    static constexpr u128 LIMIT = [] {
        u128 limit = 1;
        for (int i = 0; i < 38; ++i) limit *= 10;
        return limit;
    }();
    static constexpr auto POWERS = [] {
        std::array<u128, Decimal::MAX_SCALE + 1> powers{};
        powers[0] = 1;
        for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
        return powers;
    }();
    bool fits = true;
    PyRef data = new_bytes(cells.size() * sizeof(u128), [&](char* out) {
        for (size_t i = 0; i < cells.size() && fits; ++i) {
            const Decimal* d = amount(cells[i]);
            const u128 factor = POWERS[scale - d->scale];
            // Within 38 digits, and so within the 128 bits, at the column's scale.
            fits = d->mantissa() < LIMIT / factor;
            const u128 mantissa = d->mantissa() * factor;
            const u128 stored = d->negative ? ~mantissa + 1 : mantissa;
            std::memcpy(out + i * sizeof(u128), &stored, sizeof stored);
        }
    });
    if (!data || !fits) return PyRef();
    return PyRef(Py_BuildValue("(sIO)", "decimal", scale, data.get()));
}

const Decimal* decimal_amount(const Value& cell) { return cell.is_decimal() ? &cell.decimal_value() : nullptr; }
const Decimal* quantity_amount(const Value& cell) {
    return cell.is<Quantity>() ? &cell.as<Quantity>().amount : nullptr;
}

std::optional<QuantityKind> quantity_named(std::string_view name) {
    for (auto kind : {QuantityKind::Currency, QuantityKind::Tonnage, QuantityKind::Percent})
        if (quantity_keyword(kind) == name) return kind;
    return std::nullopt;
}

PyRef text_column(Cells cells) {
    size_t total = 0;
    for (const Value& cell : cells) total += cell.as<std::string>().size();
    if (total > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return PyRef();
    PyRef offsets = new_bytes((cells.size() + 1) * sizeof(int32_t), [&](char* out) {
        int32_t end = 0;
        std::memcpy(out, &end, sizeof end);
        for (size_t i = 0; i < cells.size(); ++i) {
            end += static_cast<int32_t>(cells[i].as<std::string>().size());
            std::memcpy(out + (i + 1) * sizeof end, &end, sizeof end);
        }
    });
    PyRef data = new_bytes(total, [&](char* out) {
        for (const Value& cell : cells) {
            const std::string& text = cell.as<std::string>();
            std::memcpy(out, text.data(), text.size());
            out += text.size();
        }
    });
    if (!offsets || !data) return PyRef();
    return PyRef(Py_BuildValue("(sOO)", "utf8", offsets.get(), data.get()));
}

int64_t micros_of_day(const Time& time) { return int64_t{time.seconds} * 1'000'000 + time.nanos / 1000; }

// The buffers of one column, or None where its cells must go one by one.
PyRef column_buffers(Cells cells, const Type& type) {
    const std::string name = type.has_args() ? std::string() : type.name;
    if (name == "int" && std::all_of(cells.begin(), cells.end(), [](const Value& v) { return v.is_int(); }))
        return described("int64", fixed_width<int64_t>(cells, [](const Value& v) { return v.int_value(); }));
    if (name == "decimal") return decimal_column(cells, decimal_amount, std::nullopt);
    if (auto kind = quantity_named(name)) return decimal_column(cells, quantity_amount, quantity_places(*kind));
    if (name == "text" && all_of_kind<std::string>(cells)) return text_column(cells);
    if (name == "boolean" && all_of_kind<bool>(cells)) {
        return described("bool", new_bytes((cells.size() + 7) / 8, [&](char* out) {
                             std::memset(out, 0, (cells.size() + 7) / 8);
                             for (size_t i = 0; i < cells.size(); ++i)
                                 if (cells[i].as<bool>()) out[i / 8] = static_cast<char>(out[i / 8] | (1 << (i % 8)));
                         }));
    }
    if (name == "date" && all_of_kind<Date>(cells))
        return described("date32", fixed_width<int32_t>(cells, [](const Value& v) { return v.as<Date>().days; }));
    if (name == "datetime" && all_of_kind<DateTime>(cells)) {
        return described("timestamp_us", fixed_width<int64_t>(cells, [](const Value& v) {
                             const DateTime& at = v.as<DateTime>();
                             return int64_t{at.date.days} * 86'400'000'000 + micros_of_day(at.time);
                         }));
    }
    if (name == "time" && all_of_kind<Time>(cells))
        return described("time64_us", fixed_width<int64_t>(cells, [](const Value& v) { return micros_of_day(v.as<Time>()); }));
    return PyRef();
}

// One (name, buffers or None) pair.
bool append_column(PyObject* list, const std::string& name, Cells cells, const Type& type) {
    PyRef buffers = column_buffers(cells, type);
    if (!buffers && PyErr_Occurred()) return false;
    PyRef text(new_text(name));
    PyRef entry(text ? PyTuple_Pack(2, text.get(), buffers ? buffers.get() : Py_None) : nullptr);
    return entry && PyList_Append(list, entry.get()) == 0;
}

}  // namespace

PyObject* columns_to_buffers(const Value& value) {
    PyRef list(PyList_New(0));
    if (!list) return nullptr;
    size_t rows = 0;
    if (value.is<std::shared_ptr<const Table>>()) {
        const Table& table = *value.as<std::shared_ptr<const Table>>();
        rows = table.row_count();
        for (size_t i = 0; i < table.schema.size(); ++i)
            if (!append_column(list.get(), table.schema[i].first, table.columns[i], table.schema[i].second))
                return nullptr;
    } else if (value.is<std::shared_ptr<const Column>>()) {
        const Column& column = *value.as<std::shared_ptr<const Column>>();
        rows = column.values.size();
        if (!append_column(list.get(), column.name, column.values, column.element_type)) return nullptr;
    } else if (value.is<std::shared_ptr<const Array>>()) {
        const Array& array = *value.as<std::shared_ptr<const Array>>();
        rows = array.values.size();
        if (!append_column(list.get(), "", array.values, array.element_type)) return nullptr;
    } else {
        Py_RETURN_NONE;
    }
    return Py_BuildValue("(nO)", static_cast<Py_ssize_t>(rows), list.get());
}

}  // namespace zerith::bindings
