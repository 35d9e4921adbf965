// A list or tuple of plain ints, floats, strs or bools, all of one kind, goes
// straight into a lane, with no Value made per item.
#pragma once

#include <Python.h>

#include "engine/values/cells.h"

namespace zerith::bindings {

// The items' lane; null, with no error set, when the sequence is empty, is
// not an exact list or tuple, or holds an item the general conversion must
// see (another kind than the first item's, an int beyond 64 bits, a float
// that is not finite, a text that is not UTF-8), which then raises its own error.
CellsPtr plain_items_lane(PyObject* sequence);

}  // namespace zerith::bindings
