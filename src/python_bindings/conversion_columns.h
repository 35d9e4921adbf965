// Table columns that cross the boundary in bulk, as NumPy and Arrow buffers,
// instead of one Python object per cell.
#pragma once

#include <Python.h>

#include <optional>
#include <vector>

#include "engine/values/cells.h"
#include "engine/values/value.h"

namespace zerith::bindings {

// Decodes a column that zerith._inputs handed over as buffers (bytes objects):
//   ("int64", values)            ("float64", values)       ("bool", one byte each)
//   ("datetime64", values, nanoseconds per unit)
//   ("utf8", offsets, data, offset width 4 or 8)
// Each cell becomes the value the cell-by-cell road would make of it. On
// failure a Python exception is set and `failed_row` names the cell at fault
// (-1 when the description itself is wrong).
std::optional<CellsPtr> column_from_buffers(PyObject* description, Py_ssize_t& failed_row);

// The columns of a table, a column or an array as Arrow buffers: the row count
// and a list of (name, description), the name "" for an array, the description one of
//   ("int64", values)  ("bool", bitmap)  ("decimal", scale, 16-byte values)
//   ("date32", days)  ("timestamp_us", values)  ("time64_us", values)
//   ("utf8", int32 offsets, data)
// or None for a column whose cells must go one by one (other types, more
// than 38 digits). None for any other value.
PyObject* columns_to_buffers(const Value& value);

}  // namespace zerith::bindings
