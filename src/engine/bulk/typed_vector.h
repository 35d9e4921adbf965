// A column of unboxed values: 64-bit ints, decimals, booleans or the
// amounts of quantities of one kind; general
// values of one argument-free type (currency, dates, text, ...; see
// flat_kind), which kernels apply the operator table to; one value standing
// for every row; or an int sequence (start + i * step) that is only written
// out when a kernel needs its elements.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/bulk/lane_rows.h"
#include "engine/values/cells.h"
#include "engine/values/value.h"

namespace zerith {

enum class Lane : uint8_t { Int, Decimal, Bool, Quantity, Boxed };

struct IntSequence {
    int64_t start = 0;
    int64_t step = 1;
};

struct TypedVector {
    Lane lane = Lane::Int;
    size_t rows = 0;
    bool constant = false;  // element 0 stands for every row
    std::vector<int64_t> ints;
    LaneRows<DecimalLane> decimals;  // decimals, or quantity amounts; may view a column
    // A result bound for cells (see to_cells): decimal rows appended to it
    // go to `gathered`, narrow while they fit, which only to_cells reads.
    bool gathering = false;
    DecimalStore gathered;
    QuantityKind kind = QuantityKind::Currency;  // of a Quantity lane
    std::vector<uint8_t> bools;
    std::vector<Value> boxes;  // all of one flat kind
    std::optional<IntSequence> sequence;  // ints not written out yet
    // Nothing reads this vector after the kernel it is handed to, which may
    // write its result over the buffers.
    bool spare = false;
    // A kernel appended these rows to the result lane it was handed (see
    // binary_kernel); this vector holds no rows of its own.
    bool in_result = false;

    static TypedVector of_sequence(int64_t start, int64_t step, size_t rows);
    // A value of an argument-free type for every row; nullopt for other values.
    static std::optional<TypedVector> of_constant(const Value& v, size_t rows);
    // The elements when all have one argument-free type; nullopt otherwise.
    static std::optional<TypedVector> gather(const std::vector<Value>& values);

    // 0 for a constant, 1 otherwise: index * stride reads row `index`.
    size_t stride() const { return constant ? 0 : 1; }
    // Writes a sequence out as ints.
    void materialise();
    // Rows [offset, offset + count) of a table column held in a lane (not
    // Boxed), written over this vector, whose buffers keep their room.
    // Decimals and amounts held wide are viewed in place (the cells outlive
    // the vector); held narrow, they are widened into this vector's buffer.
    void read_cells(const Cells& cells, size_t offset, size_t count);
    // Adds row `offset + p` of `source` (of this lane) for every p, in order;
    // a sequence is read, not written out.
    void append_positions(const TypedVector& source, size_t offset, std::span<const uint32_t> positions);
    // Rows [offset, offset + count): a sequence stays one, a constant stays constant.
    TypedVector slice(size_t offset, size_t count) const;
    // Adds the rows of `more` (of this lane; any lane when this is empty). A
    // sequence that continues this one keeps both a sequence; decimals and
    // amounts go to `gathered` when gathering. False when the lanes differ.
    bool append(const TypedVector& more);
    // Room for this many rows of the current lane.
    void reserve(size_t total);
    Value boxed(size_t row) const;
};

// The positions of the true rows of a boolean vector, written to `positions`
// (room for flags.rows) in order; returns how many.
size_t true_positions(const TypedVector& flags, uint32_t* positions);
// How many rows of a boolean vector are true.
size_t count_true(const TypedVector& flags);

// The rows as a table column, unboxed where the lane allows.
CellsPtr to_cells(TypedVector vector);

// The type text of the elements ("int", "currency", ...); not for an empty Boxed vector.
std::string element_type_text(const TypedVector& v);

}  // namespace zerith
