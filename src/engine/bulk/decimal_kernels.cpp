#include "engine/bulk/decimal_kernels.h"

#include <array>
#include <type_traits>

#include "engine/bulk/kernels.h"
#include "platform/decimal64.h"

namespace zerith {

namespace {

// `step(x, y, i)` over every row i, with the strides fixed at compile time so
// a constant operand is read once; false as soon as a row gives up.
template <class Step>
bool each_row(const Decimal* x, bool x_constant, const Decimal* y, bool y_constant, size_t n, Step step) {
    if (x_constant && y_constant) return step(x[0], y[0], 0);
    if (y_constant) {
        const Decimal c = y[0];
        for (size_t i = 0; i < n; ++i)
            if (!step(x[i], c, i)) return false;
        return true;
    }
    if (x_constant) {
        const Decimal c = x[0];
        for (size_t i = 0; i < n; ++i)
            if (!step(c, y[i], i)) return false;
        return true;
    }
    for (size_t i = 0; i < n; ++i)
        if (!step(x[i], y[i], i)) return false;
    return true;
}

// `row(x, y, out[i])` over every row. `out` may be the buffer of x or y: a
// row reads its operands before writing.
template <class Out, class Row>
bool each_row(const Decimal* x, bool x_constant, const Decimal* y, bool y_constant, size_t n, Out* out, Row row) {
    return each_row(x, x_constant, y, y_constant, n,
                    [out, row](const Decimal& p, const Decimal& q, size_t i) { return row(p, q, out[i]); });
}

// Whether the rows of `out` can go on the end of `result`; an empty result
// takes out's lane.
bool joins(TypedVector& result, const TypedVector& out) {
    if (out.constant) return false;
    if (result.rows == 0) {
        result = TypedVector{};
        result.gathering = true;
        result.lane = out.lane;
        result.kind = out.kind;
        return true;
    }
    return result.lane == out.lane && (out.lane != Lane::Quantity || result.kind == out.kind) && !result.constant &&
           !result.sequence;
}

// Where a row's result goes in a narrow room, noting whether it fits.
struct NarrowSlot {
    NarrowDecimal& row;
    uint32_t& high;
    void operator=(const Decimal& d) {
        row = narrowed(d);
        high |= d.hi;
    }
};

// The rows written straight onto the end of `result`'s gathered rows, into
// the room it reserved for every row: narrow while every row fits (a
// window with one that does not is written again, wide, after the rows so
// far are widened once), else wide. No window buffer between, no zero
// fill. When a row gives up, the rows from it on are left unwritten; the
// attempt then drops the whole result.
template <class Row>
bool append_rows(const Decimal* x, bool x_constant, const Decimal* y, bool y_constant, size_t n,
                 TypedVector& result, Row row) {
    DecimalStore& rows = result.gathered;
    if (NarrowDecimal* to = rows.narrow_room(n)) {
        uint32_t high = 0;
        const bool written = each_row(x, x_constant, y, y_constant, n, [&](const Decimal& p, const Decimal& q, size_t i) {
            NarrowSlot slot{to[i], high};
            return row(p, q, slot);
        });
        if (!written) return false;
        if (high == 0) {
            result.rows += n;
            return true;
        }
        rows.widen_dropping(n);
    }
    if (!each_row(x, x_constant, y, y_constant, n, rows.room(n), row)) return false;
    result.rows += n;
    return true;
}

template <class Row>
std::optional<TypedVector> decimal_rows(const TypedVector& a, const TypedVector& b, Lane lane, QuantityKind kind,
                                        DecimalRoom room, Row row) {
    TypedVector out = kernel_output(a, b, lane);
    out.kind = kind;
    // Read before the room is made: a moved buffer keeps its address.
    const Decimal* x = a.decimals.data();
    const Decimal* y = b.decimals.data();
    if (room.result && joins(*room.result, out)) {
        if (!append_rows(x, a.constant, y, b.constant, a.rows, *room.result, row)) return std::nullopt;
        out.in_result = true;
        return out;
    }
    // Over the spare operand's own buffer when there is one. Sizing writes no row.
    DecimalLane& rows = out.decimals.owned();
    if (room.spare) rows = std::move(*room.spare);
    rows.resize(out.constant ? 1 : out.rows);
    if (!each_row(x, a.constant, y, b.constant, a.rows, rows.data(), row)) return std::nullopt;
    return out;
}

std::optional<Decimal> held(const Result<Decimal>& result) {
    if (!result) return std::nullopt;
    return *result;
}

// A row's result written to `out` (a Decimal, or a narrow row's slot).
template <class Out>
bool put(Out& out, const std::optional<Decimal>& result) {
    if (!result) return false;
    out = *result;
    return true;
}

// The 96-bit roads, kept out of the loops. Operands go by value (in
// registers), so a loop's constant operand never has its address taken and
// stays in registers rather than being read from the stack every row; the
// result comes back, so the loop's own result never has its address taken
// either and is written from registers.
[[gnu::noinline]] std::optional<Decimal> wide_sum(Decimal x, Decimal y, bool negate) {
    return held(negate ? decimal_sub(x, y) : decimal_add(x, y));
}

[[gnu::noinline]] std::optional<Decimal> wide_product(Decimal x, Decimal y) { return held(decimal_mul(x, y)); }

// The amount as a quantity of `kind` holds it: rounded to its places.
std::optional<Decimal> quantity_amount(const Result<Decimal>& amount, QuantityKind kind) {
    if (!amount) return std::nullopt;
    auto q = Quantity::make(*amount, kind);
    if (!q) return std::nullopt;
    return q->amount;
}

[[gnu::noinline]] std::optional<Decimal> wide_quantity_sum(Decimal x, Decimal y, bool negate, QuantityKind kind) {
    return quantity_amount(negate ? decimal_sub(x, y) : decimal_add(x, y), kind);
}

[[gnu::noinline]] std::optional<Decimal> wide_quantity_product(Decimal x, Decimal y, QuantityKind kind) {
    return quantity_amount(decimal_mul(x, y), kind);
}

// A constant's mantissa at each scale a row can have, so a row compares with
// it as one integer with another: the row's mantissa m is above the constant
// when m > floor, below it when m < upper. At a scale below the constant's,
// floor is the floor of its mantissa there and upper is floor + 1 when
// digits were dropped (the constant lies between them); otherwise both are
// the mantissa.
struct Threshold {
    int64_t floor = 0;
    int64_t upper = 0;
    bool usable = false;  // false past 64 bits: those rows take decimal_compare
};

std::array<Threshold, Decimal::MAX_SCALE + 1> thresholds(const Decimal& c) {
    std::array<Threshold, Decimal::MAX_SCALE + 1> out{};
    if (!detail::both_small(c, c)) return out;
    const int64_t m = detail::signed_mantissa(c, false);
    for (uint32_t s = 0; s <= Decimal::MAX_SCALE; ++s) {
        Threshold& t = out[s];
        if (s >= c.scale) {
            t.usable = s - c.scale <= detail::MAX_RAISE_64 &&
                       !__builtin_mul_overflow(m, detail::POWERS_OF_TEN_64[s - c.scale], &t.floor);
            t.upper = t.floor;
        } else if (c.scale - s > detail::MAX_RAISE_64) {
            // |m| < 10^19: the floor is 0, or -1 below zero.
            t.floor = m < 0 ? -1 : 0;
            t.upper = t.floor + (m != 0);
            t.usable = true;
        } else {
            const int64_t unit = detail::POWERS_OF_TEN_64[c.scale - s], rest = m % unit;
            t.floor = m / unit - (rest < 0);
            t.upper = t.floor + (rest != 0);
            t.usable = true;
        }
    }
    return out;
}

// The rows of `v` against the constant `c`, in the order row <=> c, or
// c <=> row when `ConstantFirst`.
template <bool ConstantFirst, class Accept>
void ordered_against(const TypedVector& v, const Decimal& c, uint8_t* out, Accept accept) {
    const auto table = thresholds(c);
    const Decimal* x = v.decimals.data();
    for (size_t i = 0; i < v.rows; ++i) {
        const Decimal& d = x[i];
        const Threshold& t = table[d.scale];
        std::strong_ordering order = std::strong_ordering::equal;
        if (((d.hi | (d.lo >> 63)) == 0) & t.usable) [[likely]] {
            const int64_t m = detail::signed_mantissa(d, false);
            const int sign = static_cast<int>(m > t.floor) - static_cast<int>(m < t.upper);
            order = ConstantFirst ? 0 <=> sign : sign <=> 0;
        } else {
            order = ConstantFirst ? decimal_compare(c, d) : decimal_compare(d, c);
        }
        out[i] = accept(order);
    }
}

template <class Accept>
std::optional<TypedVector> ordered(const TypedVector& a, const TypedVector& b, Accept accept) {
    TypedVector out = kernel_output(a, b, Lane::Bool);
    out.bools.resize(out.constant ? 1 : out.rows);
    if (a.constant != b.constant) {
        if (a.constant) ordered_against<true>(b, a.decimals[0], out.bools.data(), accept);
        else ordered_against<false>(a, b.decimals[0], out.bools.data(), accept);
        return out;
    }
    each_row(a.decimals.data(), a.constant, b.decimals.data(), b.constant, a.rows, out.bools.data(), [accept](const Decimal& x, const Decimal& y, uint8_t& o) {
        std::strong_ordering order = std::strong_ordering::equal;
        if (!decimal_compare64(x, y, order)) order = decimal_compare(x, y);
        o = accept(order);
        return true;
    });
    return out;
}

}  // namespace

const TypedVector& as_decimals(const TypedVector& v, TypedVector& scratch) {
    if (v.lane != Lane::Int) return v;
    scratch = TypedVector{};
    scratch.lane = Lane::Decimal;
    scratch.rows = v.rows;
    scratch.constant = v.constant;
    DecimalLane& rows = scratch.decimals.owned();
    rows.reserve(v.ints.size());
    for (int64_t n : v.ints) rows.push_back(Decimal::from_int(n));
    return scratch;
}

// `rows(std::bool_constant<negate>{})`: the loop instantiated for addition
// or subtraction, so no row tests which one it is.
template <class Rows>
auto with_negate(bool negate, Rows rows) {
    return negate ? rows(std::true_type{}) : rows(std::false_type{});
}

std::optional<TypedVector> decimal_sum_kernel(const TypedVector& a, const TypedVector& b, bool negate,
                                               DecimalRoom room) {
    return with_negate(negate, [&](auto negated) {
        return decimal_rows(a, b, Lane::Decimal, QuantityKind::Currency, room, [](const Decimal& x, const Decimal& y, auto& o) {
            constexpr bool negate = decltype(negated)::value;
            if (Decimal r; decimal_add64(x, y, negate, r)) {
                o = r;
                return true;
            }
            return put(o, wide_sum(x, y, negate));
        });
    });
}

std::optional<TypedVector> decimal_product_kernel(const TypedVector& a, const TypedVector& b, DecimalRoom room) {
    return decimal_rows(a, b, Lane::Decimal, QuantityKind::Currency, room, [](const Decimal& x, const Decimal& y, auto& o) {
        if (Decimal r; decimal_mul64(x, y, r)) {
            o = r;
            return true;
        }
        return put(o, wide_product(x, y));
    });
}

std::optional<TypedVector> decimal_order_kernel(std::string_view op, const TypedVector& a, const TypedVector& b) {
    return with_order_test(op, [&](auto accept) { return ordered(a, b, accept); });
}

std::optional<TypedVector> quantity_sum_kernel(const TypedVector& a, const TypedVector& b, bool negate,
                                               QuantityKind kind, DecimalRoom room) {
    const uint32_t places = quantity_places(kind);
    return with_negate(negate, [&](auto negated) {
        return decimal_rows(a, b, Lane::Quantity, kind, room, [places, kind](const Decimal& x, const Decimal& y, auto& o) {
            constexpr bool negate = decltype(negated)::value;
            if (Decimal r; decimal_add64(x, y, negate, r) && r.scale <= places) {
                o = r;
                return true;
            }
            return put(o, wide_quantity_sum(x, y, negate, kind));
        });
    });
}

std::optional<TypedVector> quantity_scale_kernel(const TypedVector& amounts, const TypedVector& numbers,
                                                 QuantityKind kind, DecimalRoom room) {
    const uint32_t places = quantity_places(kind);
    return decimal_rows(amounts, numbers, Lane::Quantity, kind, room, [places, kind](const Decimal& x, const Decimal& y, auto& o) {
        // An amount's product fits 64 bits or takes the exact road: it is rounded here only from 64 bits.
        uint64_t product = 0;
        const uint32_t scale = x.scale + y.scale;
        if ((x.hi | y.hi) == 0 && scale <= Decimal::MAX_SCALE && !__builtin_mul_overflow(x.lo, y.lo, &product)) {
            Decimal r = Decimal::from_parts(product, scale, x.negative != y.negative && product != 0);
            if (scale <= places || decimal_round_half_away64(r, places)) {
                o = r;
                return true;
            }
        }
        return put(o, wide_quantity_product(x, y, kind));
    });
}

}  // namespace zerith
