/*
 * Builds and reshapes TypedVector columns from single values, value lists, integer sequences and
 * table cells, and turns them back into cells. A vector keeps its rows in one lane, chosen from
 * the first value. gather and append refuse rows from another lane, and for quantities and boxed
 * values they also refuse rows of another kind. Sequences and constants stay compact through slice
 * and append where they can, and materialise writes them out only when elements are needed.
 * Decimal rows are owned, viewed in place from a column, or sent to a gathering store that only
 * to_cells reads.
 */
#include "engine/bulk/typed_vector.h"

#include <algorithm>

#include "platform/huge_pages.h"

namespace zerith {

namespace {

// Picks the lane one value would occupy. is_int is tested before is_decimal, so a value passing
// both goes to Int. A value that no unboxed test accepts and for which flat_kind gives 0 has no
// lane.
std::optional<Lane> lane_of(const Value& v) {
    if (v.is_int()) return Lane::Int;
    if (v.is_decimal()) return Lane::Decimal;
    if (v.is<bool>()) return Lane::Bool;
    if (v.is<Quantity>()) return Lane::Quantity;
    if (flat_kind(v)) return Lane::Boxed;
    return std::nullopt;
}

// Appends one value to the vector's current lane, so the caller must already have set out.lane to
// lane_of(v). A quantity also overwrites out.kind, so the last value pushed decides the kind.
void push(TypedVector& out, const Value& v) {
    switch (out.lane) {
        case Lane::Int: out.ints.push_back(v.int_value()); break;
        case Lane::Decimal: out.decimals.owned().push_back(v.decimal_value()); break;
        case Lane::Bool: out.bools.push_back(v.as<bool>()); break;
        case Lane::Quantity:
            out.kind = v.as<Quantity>().kind;
            out.decimals.owned().push_back(v.as<Quantity>().amount);
            break;
        case Lane::Boxed: out.boxes.push_back(v); break;
    }
}

}  // namespace

// Only the start and step are stored. lane stays at its default Int, and ints stays empty until
// materialise.
TypedVector TypedVector::of_sequence(int64_t start, int64_t step, size_t rows) {
    TypedVector out;
    out.rows = rows;
    out.sequence = IntSequence{start, step};
    return out;
}

// The single element sits in slot 0 with constant set, so stride() is 0 and every row reads it.
// rows may be any count, including 0.
std::optional<TypedVector> TypedVector::of_constant(const Value& v, size_t rows) {
    std::optional<Lane> lane = lane_of(v);
    if (!lane) return std::nullopt;
    TypedVector out;
    out.lane = *lane;
    out.rows = rows;
    out.constant = true;
    push(out, v);
    return out;
}

namespace {

// Lanes larger than this many bytes are read from beyond the cache.
constexpr size_t IN_CACHE = size_t{2} << 20;

// A window of a wide lane is viewed in place and read straight from it by
// the kernels. In a lane larger than the cache, the window after it is asked
// for now, so it is on its way while this one is worked on (measured: a
// kernel's loop otherwise waits on memory, and copying the window first was
// faster); in a smaller lane the requests only cost. A narrow window is
// widened into the vector's own buffer, which stays in cache.
void read_decimals(LaneRows<DecimalLane>& rows, const DecimalStore& lane, size_t offset, size_t count) {
    // Narrow storage cannot be viewed as Decimal, so it is widened into a buffer this vector owns,
    // sized to count.
    if (lane.narrow()) {
        DecimalLane& own = rows.replaced();
        own.resize(count);
        lane.window(offset, count, own.data());
        return;
    }
    // With a null destination, window returns a pointer into the lane, and the rows are viewed
    // there without a copy.
    const Decimal* window = lane.window(offset, count, nullptr);
    rows.view(window, count);
    // IN_CACHE is 2 << 20 bytes, that is 4 MiB; lanes up to that size skip prefetching.
    if (lane.size() * sizeof(Decimal) <= IN_CACHE) return;
    // The next window ends at offset + 2 * count, clipped to the lane's end, and the loop
    // prefetches the bytes between this window's end and that point in 64-byte steps. For example,
    // offset 0 and count 1024 in a lane of a million decimals prefetches rows 1024 to 2047. For
    // the lane's last window, next equals offset + count and nothing is fetched.
    const size_t next = std::min(lane.size(), offset + 2 * count);
    const char* from = reinterpret_cast<const char*>(window + count);
    const char* to = reinterpret_cast<const char*>(window - offset + next);
    for (; from < to; from += 64) __builtin_prefetch(from, 0, 2);
}

}  // namespace

void TypedVector::read_cells(const Cells& cells, size_t offset, size_t count) {
    // Every shape field is reset, since the vector may have held a constant, a sequence or another
    // lane before. The lane buffers are assigned over, not freed.
    rows = count;
    constant = false;
    sequence.reset();
    kind = cells.kind();
    // copy takes rows [offset, offset + count) of an unboxed lane, and assign reuses the target's
    // capacity.
    auto copy = [&](auto& to, const auto& from) { to.assign(from.begin() + offset, from.begin() + offset + count); };
    switch (cells.lane()) {
        case CellLane::Int: lane = Lane::Int, copy(ints, cells.ints()); return;
        case CellLane::Decimal: lane = Lane::Decimal, read_decimals(decimals, cells.decimals(), offset, count); return;
        case CellLane::Quantity: lane = Lane::Quantity, read_decimals(decimals, cells.decimals(), offset, count); return;
        case CellLane::Bool: lane = Lane::Bool, copy(bools, cells.bools()); return;
        case CellLane::Date:
        case CellLane::DateTime:
        case CellLane::Time:
        case CellLane::Text:
        case CellLane::Boxed:
            // Boxed a window at a time: the column keeps just its lane.
            lane = Lane::Boxed;
            boxes.clear();
            // cells.at boxes each row, and only the window's rows are kept in boxes.
            for (size_t row = offset; row < offset + count; ++row) boxes.push_back(cells.at(row));
            return;
    }
}

namespace {

// A decimal vector's rows: those it gathered, else its own, narrowed when
// they all fit.
DecimalStore decimal_rows(TypedVector&& vector) {
    // A gathering vector's rows were appended to gathered, not to its own decimals buffer, so
    // gathered is what is returned.
    if (vector.gathering) return std::move(vector.gathered);
    return DecimalStore(std::move(vector.decimals.owned()));
}

}  // namespace

CellsPtr to_cells(TypedVector vector) {
    // A sequence becomes ints first, so the switch below sees only stored lanes.
    vector.materialise();
    if (vector.constant) {
        // A constant is expanded into rows copies of its one boxed value and returned as a general
        // column, whatever its lane.
        std::vector<Value> all(vector.rows, vector.boxed(0));
        return Cells::of(std::move(all));
    }
    switch (vector.lane) {
        case Lane::Int: return Cells::of_ints(std::move(vector.ints));
        case Lane::Decimal: return Cells::of_decimals(decimal_rows(std::move(vector)));
        case Lane::Bool: return Cells::of_bools(std::move(vector.bools));
        case Lane::Quantity: return Cells::of_quantities(decimal_rows(std::move(vector)), vector.kind);
        case Lane::Boxed: break;
    }
    return Cells::of(std::move(vector.boxes));
}

// The first value fixes the lane. Each later value must match it, and must also match the first
// kind for quantities or the first flat_kind for boxed values; otherwise the whole gather gives
// nullopt. Empty input gives nullopt because there is no first value.
std::optional<TypedVector> TypedVector::gather(const std::vector<Value>& values) {
    if (values.empty()) return std::nullopt;
    std::optional<Lane> lane = lane_of(values.front());
    if (!lane) return std::nullopt;
    TypedVector out;
    out.lane = *lane;
    out.rows = values.size();
    switch (out.lane) {
        case Lane::Int:
            out.ints.reserve(values.size());
            for (const Value& v : values) {
                if (!v.is_int()) return std::nullopt;
                out.ints.push_back(v.int_value());
            }
            break;
        case Lane::Decimal:
            out.decimals.owned().reserve(values.size());
            for (const Value& v : values) {
                if (!v.is_decimal()) return std::nullopt;
                out.decimals.owned().push_back(v.decimal_value());
            }
            break;
        case Lane::Bool:
            out.bools.reserve(values.size());
            for (const Value& v : values) {
                if (!v.is<bool>()) return std::nullopt;
                out.bools.push_back(v.as<bool>());
            }
            break;
        case Lane::Quantity:
            out.kind = values.front().as<Quantity>().kind;
            out.decimals.owned().reserve(values.size());
            for (const Value& v : values) {
                if (!v.is<Quantity>() || v.as<Quantity>().kind != out.kind) return std::nullopt;
                out.decimals.owned().push_back(v.as<Quantity>().amount);
            }
            break;
        case Lane::Boxed: {
            uint32_t kind = flat_kind(values.front());
            for (const Value& v : values)
                if (flat_kind(v) != kind) return std::nullopt;
            out.boxes = values;
            break;
        }
    }
    return out;
}

void TypedVector::materialise() {
    // Only a sequence has anything to write out; any other vector is left as it is.
    if (!sequence) return;
    ints.resize(rows);
    // Every element of a sequence lies between its first and last, inside int64.
    int64_t value = sequence->start;
    // value is advanced once more after the last row is written. The addition goes through uint64
    // so that this final step, which may pass the end of int64, wraps instead of being undefined
    // behaviour.
    for (size_t i = 0; i < rows; ++i, value = static_cast<int64_t>(static_cast<uint64_t>(value) + sequence->step))
        ints[i] = value;
    sequence.reset();
}

size_t true_positions(const TypedVector& flags, uint32_t* positions) {
    // A constant true gives positions 0 to rows - 1, and a constant false gives none.
    if (flags.constant) {
        size_t n = flags.bools[0] ? flags.rows : 0;
        for (size_t r = 0; r < n; ++r) positions[r] = static_cast<uint32_t>(r);
        return n;
    }
    // Every position is written and the count moves on only past a true one: no branch to mispredict.
    size_t n = 0;
    // For flags 0, 1, 1, 0: positions[0] is written 0 and then overwritten with 1, positions[1]
    // gets 2, and positions[2] gets 3 while n stays 2. The result is 2, with 1 and 2 in front. The
    // last write can land at index n, which is why room for flags.rows is needed.
    for (size_t r = 0; r < flags.rows; ++r) {
        positions[n] = static_cast<uint32_t>(r);
        n += flags.bools[r] != 0;
    }
    return n;
}

size_t count_true(const TypedVector& flags) {
    // A constant counts all its rows or none, by its one element.
    if (flags.constant) return flags.bools[0] ? flags.rows : 0;
    size_t n = 0;
    for (size_t r = 0; r < flags.rows; ++r) n += flags.bools[r] != 0;
    return n;
}

namespace {

template <class To, class From>
void append_picked(To& to, const From& from, size_t offset, size_t stride,
                   std::span<const uint32_t> positions) {
    // A stride of 0 makes every position read element 0 of a constant source. offset turns window
    // positions into source rows.
    for (uint32_t p : positions) to.push_back(from[(offset + p) * stride]);
}

}  // namespace

void TypedVector::append_positions(const TypedVector& source, size_t offset, std::span<const uint32_t> positions) {
    // rows grows by the number of positions whichever branch is taken.
    rows += positions.size();
    if (source.sequence) {
        // A sequence source is not written out; each picked element is computed as start + (offset
        // + p) * step in uint64, so the arithmetic wraps instead of overflowing signed int64. For
        // start 5, step 3, offset 100 and p 2, the element is 5 + 102 * 3 = 311.
        const int64_t start = source.sequence->start, step = source.sequence->step;
        // Every element lies between the first and last, inside int64.
        for (uint32_t p : positions)
            ints.push_back(static_cast<int64_t>(static_cast<uint64_t>(start) +
                                                static_cast<uint64_t>(offset + p) * static_cast<uint64_t>(step)));
        return;
    }
    switch (lane) {
        case Lane::Int: append_picked(ints, source.ints, offset, source.stride(), positions); break;
        case Lane::Decimal:
        case Lane::Quantity: append_picked(decimals.owned(), source.decimals, offset, source.stride(), positions); break;
        case Lane::Bool: append_picked(bools, source.bools, offset, source.stride(), positions); break;
        case Lane::Boxed: append_picked(boxes, source.boxes, offset, source.stride(), positions); break;
    }
}

TypedVector TypedVector::slice(size_t offset, size_t count) const {
    TypedVector out;
    out.lane = lane;
    out.kind = kind;
    out.rows = count;
    out.constant = constant;
    if (sequence) {
        // The new start is start + offset * step, worked in 128 bits so the product cannot
        // overflow. For example, start 10, step -2 and offset 4 give 2.
        __int128 start = sequence->start + static_cast<__int128>(offset) * sequence->step;
        out.sequence = IntSequence{static_cast<int64_t>(start), sequence->step};
        return out;
    }
    // A constant keeps only its one element, so from and n are 0 and 1 whatever offset and count
    // are.
    size_t from = constant ? 0 : offset, n = constant ? 1 : count;
    switch (lane) {
        case Lane::Int: out.ints.assign(ints.begin() + from, ints.begin() + from + n); break;
        case Lane::Decimal:
        case Lane::Quantity: out.decimals.owned().assign(decimals.begin() + from, decimals.begin() + from + n); break;
        case Lane::Bool: out.bools.assign(bools.begin() + from, bools.begin() + from + n); break;
        case Lane::Boxed: out.boxes.assign(boxes.begin() + from, boxes.begin() + from + n); break;
    }
    return out;
}

namespace {

// True when both are sequences with one step and more starts where this sequence's next element
// would be. For example, start 0, step 2 and 5 rows continue into start 10. The product is formed
// in 128 bits.
bool continues(const TypedVector& v, const TypedVector& more) {
    return v.sequence && more.sequence && v.sequence->step == more.sequence->step &&
           static_cast<__int128>(v.sequence->start) + static_cast<__int128>(v.rows) * v.sequence->step ==
               more.sequence->start;
}

template <class To, class From>
void append_rows(To& to, const From& from, const TypedVector& more) {
    // A constant source is written out as more.rows copies of its one element.
    if (more.constant) to.insert(to.end(), more.rows, from.front());
    else to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

bool TypedVector::append(const TypedVector& more) {
    // An empty more changes nothing, but it still fails against a non-empty vector of another
    // lane.
    if (more.rows == 0) return rows == 0 || lane == more.lane;
    const bool to_gather = gathering && (more.lane == Lane::Decimal || more.lane == Lane::Quantity);
    // An empty vector takes on a non-constant more whole, sequence and all, unless its decimals
    // must go to gathered.
    if (rows == 0 && !more.constant && !to_gather) {
        *this = more;
        // Rows appended to outlive the window they may view.
        decimals.owned();
        return true;
    }
    // An empty vector is otherwise reset to more's lane and kind. It keeps gathering only when
    // more's rows are decimals, and then falls through to the row-by-row append below.
    if (rows == 0) {
        // A constant result still gives every row its own element.
        *this = TypedVector{};
        gathering = to_gather;
        lane = more.lane;
        kind = more.kind;
    } else if (lane != more.lane || (lane == Lane::Quantity && kind != more.kind) ||
               (lane == Lane::Boxed && flat_kind(boxes.front()) != flat_kind(more.boxed(0)))) {
        return false;
    } else if (continues(*this, more)) {
        rows += more.rows;
        return true;
    }
    // Past this point, this vector's rows are stored. A sequence more is written out in a copy and
    // appended again; the copy is no longer a sequence, so it reaches the switch.
    materialise();
    if (more.sequence) {
        TypedVector written = more;
        written.materialise();
        return append(written);
    }
    switch (lane) {
        case Lane::Int: append_rows(ints, more.ints, more); break;
        case Lane::Decimal:
        case Lane::Quantity:
            if (!gathering) {
                append_rows(decimals.owned(), more.decimals, more);
            } else if (more.constant) {
                for (size_t i = 0; i < more.rows; ++i) gathered.push_back(more.decimals.front());
            } else {
                gathered.append(more.decimals.data(), more.rows);
            }
            break;
        case Lane::Bool: append_rows(bools, more.bools, more); break;
        case Lane::Boxed: append_rows(boxes, more.boxes, more); break;
    }
    rows += more.rows;
    return true;
}

void TypedVector::reserve(size_t total) {
    // Sequences and constants store at most one element, so there is nothing to reserve. Gathering
    // decimals are reserved in gathered, where their rows go.
    if (sequence || constant) return;
    switch (lane) {
        case Lane::Int: reserve_large(ints, total); break;
        case Lane::Decimal:
        case Lane::Quantity:
            if (gathering) gathered.reserve(total);
            else reserve_large(decimals.owned(), total);
            break;
        case Lane::Bool: reserve_large(bools, total); break;
        case Lane::Boxed: reserve_large(boxes, total); break;
    }
}

Value TypedVector::boxed(size_t row) const {
    // A stride of 0 makes every row of a constant read element 0. A sequence element is start + i
    // * step, worked in 128 bits.
    size_t i = row * stride();
    if (sequence) {
        __int128 value = sequence->start + static_cast<__int128>(i) * sequence->step;
        return Value::integer(static_cast<int64_t>(value));
    }
    switch (lane) {
        case Lane::Int: return Value::integer(ints[i]);
        case Lane::Decimal: return Value::decimal(decimals[i]);
        case Lane::Bool: return Value(static_cast<bool>(bools[i]));
        // The amounts came from quantities of this kind, already rounded to its places.
        case Lane::Quantity: return Value(Quantity{decimals[i], kind});
        case Lane::Boxed: return boxes[i];
    }
    return Value();
}

std::string element_type_text(const TypedVector& v) {
    switch (v.lane) {
        case Lane::Int: return "int";
        case Lane::Decimal: return "decimal";
        case Lane::Bool: return "boolean";
        case Lane::Quantity: return std::string(quantity_keyword(v.kind));
        // The first box's type stands for all of them, since boxes share one flat kind.
        case Lane::Boxed: return type_of(v.boxes.front()).text();
    }
    return "";
}

}  // namespace zerith
