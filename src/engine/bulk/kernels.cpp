/*
 * Column-at-a-time operators over typed vectors, each giving the element road's answer or nullopt
 * so that road can take the call. binary_kernel tries the cheapest road first: quantity
 * combinations, then the boxed general road, comparisons, sequences kept in closed form, constant
 * int divisors, checked int loops, and finally decimal kernels. Operands are taken by non-const
 * reference because materialise() and buffer reuse through spare_of may change them in place. Code
 * that reads ints or decimals directly runs only after materialise(); sequence_arith and
 * int_by_constant run before it so that sequences are not written out.
 */
#include "engine/bulk/kernels.h"

#include <limits>

#include "engine/bulk/decimal_kernels.h"
#include "engine/bulk/int_divisor.h"
#include "engine/casts/casts.h"
#include "engine/operators/arithmetic.h"
#include "engine/operators/operator_registry.h"

namespace zerith {

namespace {

using i128 = __int128;

// A constant vector holds one row for all its rows, so it is read once.
size_t width(const TypedVector& v) { return v.constant ? 1 : v.rows; }

// Checked int loops record an overflow without leaving the loop; a constant
// operand is read once, so the loop over the other one can be vectorised.
template <class Op>
std::optional<TypedVector> int_arith(const TypedVector& a, const TypedVector& b, Op op) {
    TypedVector out = kernel_output(a, b, Lane::Int);
    size_t n = width(out);
    out.ints.resize(n);
    const int64_t* x = a.ints.data();
    const int64_t* y = b.ints.data();
    int64_t* o = out.ints.data();
    // A failing row does not stop the loop; the rows written after it are discarded along with
    // `out`.
    bool failed = false;
    if (b.constant) {
        int64_t c = y[0];
        for (size_t i = 0; i < n; ++i) failed |= op(x[i * a.stride()], c, &o[i]);
    } else if (a.constant) {
        int64_t c = x[0];
        for (size_t i = 0; i < n; ++i) failed |= op(c, y[i], &o[i]);
    } else {
        for (size_t i = 0; i < n; ++i) failed |= op(x[i], y[i], &o[i]);
    }
    // The whole column is given up, and the element road reports the failing row.
    if (failed) return std::nullopt;
    return out;
}

template <class Op>
std::optional<TypedVector> decimal_arith(const TypedVector& a, const TypedVector& b, Op op) {
    TypedVector out = kernel_output(a, b, Lane::Decimal);
    size_t n = width(out), sa = a.stride(), sb = b.stride();
    // `out` is fresh, so owned() only hands back its empty buffer.
    DecimalLane& rows = out.decimals.owned();
    rows.resize(n);
    const Decimal* x = a.decimals.data();
    const Decimal* y = b.decimals.data();
    Decimal* o = rows.data();
    for (size_t i = 0; i < n; ++i) {
        std::optional<Decimal> r = op(x[i * sa], y[i * sb]);
        // The first failing row ends the loop, because decimal ops are too costly to run on.
        if (!r) return std::nullopt;
        o[i] = *r;
    }
    return out;
}

std::optional<Decimal> ok(Result<Decimal> r) {
    if (!r) return std::nullopt;
    return *r;
}

std::optional<Decimal> divide(const Decimal& x, const Decimal& y) {
    // A zero divisor, or infinite over infinite, gives nullopt before decimal_div is called.
    if (y.is_zero() || (x.is_infinite() && y.is_infinite())) return std::nullopt;
    return ok(decimal_div(x, y));
}

std::optional<Decimal> floor_divide(const Decimal& x, const Decimal& y) {
    if (y.is_zero()) return std::nullopt;
    auto q = decimal_div(x, y);
    if (!q) return std::nullopt;
    // Floor of the quotient: -7 / 2 = -3.5 floors to -4.
    return ok(decimal_floor(*q));
}

std::optional<Decimal> remainder(const Decimal& x, const Decimal& y) {
    if (y.is_zero()) return std::nullopt;
    return ok(decimal_rem(x, y));
}

// Returns true on failure, the same convention as the overflow builtins, so int_arith can OR it
// in. MIN / -1 would overflow int64.
inline bool int_floor_divide(int64_t a, int64_t b, int64_t* out) {
    if (b == 0 || (a == std::numeric_limits<int64_t>::min() && b == -1)) return true;
    int64_t q = a / b;
    // C++ truncates toward zero; -7 / 2 gives -3 with remainder -1, the signs differ, so the
    // result is -4.
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    *out = q;
    return false;
}

inline bool int_remainder(int64_t a, int64_t b, int64_t* out) {
    if (b == 0) return true;
    *out = b == -1 ? 0 : a % b;
    return false;
}

// Two int vectors, compared row by row.
template <class Accept>
std::optional<TypedVector> compare(const TypedVector& a, const TypedVector& b, Accept accept) {
    TypedVector out = kernel_output(a, b, Lane::Bool);
    size_t n = width(out), sa = a.stride(), sb = b.stride();
    out.bools.resize(n);
    // The int64 `<=>` gives a std::strong_ordering, which the accept test from with_order_test
    // turns into true or false.
    for (size_t i = 0; i < n; ++i) out.bools[i] = accept(a.ints[i * sa] <=> b.ints[i * sb]);
    return out;
}

std::optional<TypedVector> comparison(std::string_view op, const TypedVector& a, const TypedVector& b) {
    // A bool is compared only with a bool.
    if ((a.lane == Lane::Bool) != (b.lane == Lane::Bool)) return std::nullopt;
    if (a.lane == Lane::Bool) {
        // Bools have equality only; an ordering operator is left to the element road.
        if (op != "=" && op != "<>") return std::nullopt;
        bool equal_wanted = op == "=";
        TypedVector out = kernel_output(a, b, Lane::Bool);
        size_t n = width(out), sa = a.stride(), sb = b.stride();
        out.bools.resize(n);
        for (size_t i = 0; i < n; ++i) out.bools[i] = (a.bools[i * sa] == b.bools[i * sb]) == equal_wanted;
        return out;
    }
    // A decimal or quantity on either side sends both through the decimal comparison. Ints are
    // widened into scratch, which lives until the kernel returns.
    if (a.lane != Lane::Int || b.lane != Lane::Int) {
        TypedVector x_scratch, y_scratch;
        return decimal_order_kernel(op, as_decimals(a, x_scratch), as_decimals(b, y_scratch));
    }
    return with_order_test(op, [&](auto accept) { return compare(a, b, accept); });
}

bool fits(i128 v) {
    return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

// A sequence shifted or scaled by a constant int stays a sequence: its
// elements are linear in the index, so the ends bound every element.
std::optional<TypedVector> sequence_arith(std::string_view op, const TypedVector& a, const TypedVector& b) {
    bool left_sequence = a.sequence && b.constant && b.lane == Lane::Int;
    bool right_sequence = b.sequence && a.constant && a.lane == Lane::Int;
    if (!left_sequence && !right_sequence) return std::nullopt;
    const TypedVector& seq = left_sequence ? a : b;
    i128 c = left_sequence ? b.ints[0] : a.ints[0];
    i128 start = seq.sequence->start, step = seq.sequence->step;
    // Worked in i128 so that step times (rows - 1) cannot wrap before fits() checks the ends.
    i128 last = start + step * static_cast<i128>(seq.rows - 1);
    i128 new_start = 0, new_step = 0, new_last = 0;
    if (op == "+") {
        new_start = start + c, new_step = step, new_last = last + c;
    } else if (op == "*") {
        // Example: 1,3,5,7 times -3 gives start -3, step -6, last -21, which is -3 + 3 * -6.
        new_start = start * c, new_step = step * c, new_last = last * c;
    } else if (op == "-" && left_sequence) {
        new_start = start - c, new_step = step, new_last = last - c;
    } else if (op == "-") {
        // A constant minus a sequence flips the step: 10 minus 1,3,5 gives 9,7,5.
        new_start = c - start, new_step = -step, new_last = c - last;
    } else {
        return std::nullopt;
    }
    // The ends bound every element, so checking start, last and step covers the whole column.
    if (!fits(new_start) || !fits(new_last) || !fits(new_step)) return std::nullopt;
    return TypedVector::of_sequence(static_cast<int64_t>(new_start), static_cast<int64_t>(new_step), seq.rows);
}

// Lambdas, so each loop is instantiated with its operation inlined.
constexpr auto add_overflows = [](int64_t a, int64_t b, int64_t* o) { return __builtin_add_overflow(a, b, o); };
constexpr auto sub_overflows = [](int64_t a, int64_t b, int64_t* o) { return __builtin_sub_overflow(a, b, o); };
constexpr auto mul_overflows = [](int64_t a, int64_t b, int64_t* o) { return __builtin_mul_overflow(a, b, o); };
constexpr auto floor_divides = [](int64_t a, int64_t b, int64_t* o) { return int_floor_divide(a, b, o); };
constexpr auto remainders = [](int64_t a, int64_t b, int64_t* o) { return int_remainder(a, b, o); };

// `**` is rare and costly per element anyway: the operator itself, boxed.
std::optional<TypedVector> boxed_power(const TypedVector& a, const TypedVector& b) {
    TypedVector out = kernel_output(a, b, Lane::Decimal);
    size_t n = width(out), sa = a.stride(), sb = b.stride();
    DecimalLane& rows = out.decimals.owned();
    rows.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto r = numeric_power(a.boxed(i * sa), b.boxed(i * sb));
        // This loop fills a decimal lane, so any result that is not a decimal gives up.
        if (!r || !r->is_decimal()) return std::nullopt;
        rows.push_back(r->decimal_value());
    }
    return out;
}

bool both_ints(const TypedVector& a, const TypedVector& b) { return a.lane == Lane::Int && b.lane == Lane::Int; }

// Results of the operator table's own function, row by row, gathered again.
template <class Apply>
std::optional<TypedVector> regathered(size_t n, size_t rows, bool constant, Apply apply) {
    std::vector<Value> results;
    results.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        Result<Value> r = apply(i);
        if (!r) return std::nullopt;
        results.push_back(std::move(*r));
    }
    // gather picks the lane from the values. It sees only n values, so the row count and constant
    // flag are set again here.
    std::optional<TypedVector> out = TypedVector::gather(results);
    if (!out) return std::nullopt;
    out->rows = rows;
    out->constant = constant;
    return out;
}

// The decimals of an operand (`v`, read as `read`) whose buffer the result
// may take. A kernel handed it is the last word on its pair: once it fails,
// the operand may be half overwritten.
DecimalLane* spare_of(TypedVector& v, const TypedVector& read) {
    // A buffer is offered only when the kernel reads the operand itself, not widened scratch, and
    // only when that operand is flagged spare and is not constant, since a constant's one row
    // cannot take n results.
    return &read == &v && v.spare && !v.constant ? &v.decimals.owned() : nullptr;
}

DecimalLane* spare_of(TypedVector& a, const TypedVector& x, TypedVector& b, const TypedVector& y) {
    // The left operand's buffer is preferred.
    if (auto* spare = spare_of(a, x)) return spare;
    return spare_of(b, y);
}

// Quantities as the operator table combines them: amounts of one kind added
// or subtracted, or a currency or tonnage amount scaled by a number, giving
// that kernel's answer. nullopt for other pairs.
std::optional<std::optional<TypedVector>> quantity_arith(std::string_view op, TypedVector& a, TypedVector& b,
                                                         TypedVector* result) {
    const bool numeric_a = a.lane == Lane::Int || a.lane == Lane::Decimal;
    const bool numeric_b = b.lane == Lane::Int || b.lane == Lane::Decimal;
    // The kind comes from whichever side is a quantity.
    QuantityKind kind = a.lane == Lane::Quantity ? a.kind : b.kind;
    if ((op == "+" || op == "-") && a.lane == Lane::Quantity && b.lane == Lane::Quantity && a.kind == b.kind)
        return quantity_sum_kernel(a, b, op == "-", kind, {spare_of(a, a, b, b), result});
    if (op == "*" && kind != QuantityKind::Percent &&
        ((a.lane == Lane::Quantity && numeric_b) || (numeric_a && b.lane == Lane::Quantity))) {
        a.materialise();
        b.materialise();
        TypedVector x_scratch, y_scratch;
        const TypedVector& x = as_decimals(a, x_scratch);
        const TypedVector& y = as_decimals(b, y_scratch);
        const DecimalRoom room{spare_of(a, x, b, y), result};
        // Swapped when the number is on the left, so the kernel always gets amounts first.
        return a.lane == Lane::Quantity ? quantity_scale_kernel(x, y, kind, room) : quantity_scale_kernel(y, x, kind, room);
    }
    return std::nullopt;
}

// Every element of a vector has one flat kind, so one rule serves all rows,
// the one the element road resolves for them.
std::optional<TypedVector> general_binary(std::string_view op, TypedVector& a, TypedVector& b) {
    a.materialise();
    b.materialise();
    // One rule is resolved from row 0's types and applied to every row.
    auto rule = resolve_binary(op, type_of(a.boxed(0)), type_of(b.boxed(0)));
    if (!rule) return std::nullopt;
    const BinaryFunction& apply = *rule->func;
    TypedVector out = kernel_output(a, b, Lane::Boxed);
    return regathered(width(out), out.rows, out.constant,
                      [&](size_t i) { return apply(a.boxed(i * a.stride()), b.boxed(i * b.stride())); });
}

std::optional<TypedVector> general_unary(std::string_view op, TypedVector& v) {
    v.materialise();
    auto rule = resolve_unary(op, type_of(v.boxed(0)));
    if (!rule) return std::nullopt;
    const UnaryFunction& apply = *rule->func;
    return regathered(width(v), v.rows, v.constant, [&](size_t i) { return apply(v.boxed(i)); });
}

}  // namespace

TypedVector kernel_output(const TypedVector& a, const TypedVector& b, Lane lane) {
    TypedVector out;
    out.lane = lane;
    // The row count comes from `a`; binary operands have equal counts.
    out.rows = a.rows;
    out.constant = a.constant && b.constant;
    return out;
}

bool is_comparison(std::string_view op) {
    return op == "=" || op == "<>" || op == "<" || op == "<=" || op == ">" || op == ">=";
}

std::optional<TypedVector> binary_kernel(std::string_view op, TypedVector& a, TypedVector& b, TypedVector* result) {
    bool quantities = a.lane == Lane::Quantity || b.lane == Lane::Quantity;
    bool same_quantities = a.lane == Lane::Quantity && b.lane == Lane::Quantity && a.kind == b.kind;
    // Quantity arithmetic is tried first; a failure from its kernel is returned as is.
    if (quantities && !is_comparison(op) && a.lane != Lane::Boxed && b.lane != Lane::Boxed)
        if (auto combined = quantity_arith(op, a, b, result)) return std::move(*combined);
    // Quantity pairs that quantity_arith does not handle, other than same-kind comparisons, go to
    // the general road. Same-kind comparisons are compared by amount.
    if (a.lane == Lane::Boxed || b.lane == Lane::Boxed || (quantities && !(same_quantities && is_comparison(op))))
        return general_binary(op, a, b);
    if (is_comparison(op)) {
        a.materialise();
        b.materialise();
        return comparison(op, a, b);
    }
    // Bools have no arithmetic here.
    if (a.lane == Lane::Bool || b.lane == Lane::Bool) return std::nullopt;
    // Done before materialise(), so a shifted or scaled sequence never becomes a buffer.
    if (auto shifted = sequence_arith(op, a, b)) return shifted;
    // A constant int divisor uses multiply-and-shift; for any other operator, or a divisor in
    // -1..1, the checked loop below runs.
    if (both_ints(a, b) && b.constant)
        if (auto divided = int_by_constant(op, a, b.ints[0])) return divided;
    a.materialise();
    b.materialise();
    // `**` is checked before the int loops, so two ints also go through numeric_power.
    if (op == "**") return boxed_power(a, b);
    if (both_ints(a, b)) {
        if (op == "+") return int_arith(a, b, add_overflows);
        if (op == "-") return int_arith(a, b, sub_overflows);
        if (op == "*") return int_arith(a, b, mul_overflows);
        if (op == "//") return int_arith(a, b, floor_divides);
        if (op == "%") return int_arith(a, b, remainders);
    }
    TypedVector x_scratch, y_scratch;
    const TypedVector& x = as_decimals(a, x_scratch);
    const TypedVector& y = as_decimals(b, y_scratch);
    // `-` is a sum with `negate` set; both may reuse a spare operand buffer or append into
    // `result`.
    if (op == "+" || op == "-") return decimal_sum_kernel(x, y, op == "-", {spare_of(a, x, b, y), result});
    if (op == "*") return decimal_product_kernel(x, y, {spare_of(a, x, b, y), result});
    if (op == "/") return decimal_arith(x, y, divide);
    if (op == "//") return decimal_arith(x, y, floor_divide);
    if (op == "%") return decimal_arith(x, y, remainder);
    return std::nullopt;
}

std::optional<TypedVector> unary_kernel(std::string_view op, TypedVector& v) {
    // Quantities, boxed values and other operators go to the operator table's own function.
    if (v.lane == Lane::Boxed || v.lane == Lane::Quantity || (op != "-" && op != "+")) return general_unary(op, v);
    if (v.lane == Lane::Bool) return std::nullopt;
    // `+` returns a copy; a view stays a view of the same rows.
    if (op == "+") return v;
    if (v.lane == Lane::Decimal) {
        // owned() copies viewed rows into the copy before negating, so the rows it views are left
        // as they were.
        TypedVector out = v;
        for (Decimal& d : out.decimals.owned()) d = decimal_negate(d);
        return out;
    }
    // Ints are negated as 0 - v. The checked subtraction catches -MIN, and a sequence stays a
    // sequence through sequence_arith.
    TypedVector zero = *TypedVector::of_constant(Value::integer(0), v.rows);
    return binary_kernel("-", zero, v);
}

std::optional<TypedVector> not_kernel(const TypedVector& v) {
    if (v.lane != Lane::Bool) return std::nullopt;
    TypedVector out = v;
    // Flips the copy's own bools; the operand is untouched.
    for (uint8_t& b : out.bools) b = !b;
    return out;
}

// Both sides are always read; there is no short circuit per row.
std::optional<TypedVector> logic_kernel(bool is_and, const TypedVector& a, const TypedVector& b) {
    if (a.lane != Lane::Bool || b.lane != Lane::Bool) return std::nullopt;
    TypedVector out = kernel_output(a, b, Lane::Bool);
    size_t n = width(out), sa = a.stride(), sb = b.stride();
    out.bools.resize(n);
    for (size_t i = 0; i < n; ++i)
        out.bools[i] = is_and ? (a.bools[i * sa] && b.bools[i * sb]) : (a.bools[i * sa] || b.bools[i * sb]);
    return out;
}

std::optional<TypedVector> select_kernel(const TypedVector& c, TypedVector& then, TypedVector& otherwise) {
    if (c.lane != Lane::Bool || then.lane != otherwise.lane) return std::nullopt;
    // Boxed lanes must share a flat kind, judged by each side's first element.
    if (then.lane == Lane::Boxed && flat_kind(then.boxes.front()) != flat_kind(otherwise.boxes.front()))
        return std::nullopt;
    // Amounts of different kinds cannot share one quantity lane.
    if (then.lane == Lane::Quantity && then.kind != otherwise.kind) return std::nullopt;
    then.materialise();
    otherwise.materialise();
    TypedVector out = kernel_output(then, otherwise, then.lane);
    out.kind = then.kind;
    // Set before width(out) is taken below: with a varying condition, n is the full row count even
    // if both branches are constant.
    out.constant = c.constant && then.constant && otherwise.constant;
    size_t n = width(out), sc = c.stride(), st = then.stride(), so = otherwise.stride();
    for (size_t i = 0; i < n; ++i) {
        bool taken = c.bools[i * sc];
        const TypedVector& from = taken ? then : otherwise;
        // Each branch is indexed with its own stride, since either may be constant.
        size_t at = i * (taken ? st : so);
        switch (out.lane) {
            case Lane::Int: out.ints.push_back(from.ints[at]); break;
            case Lane::Decimal:
            // Quantity amounts sit in the decimals lane, so they are copied like decimals.
            case Lane::Quantity: out.decimals.owned().push_back(from.decimals[at]); break;
            case Lane::Bool: out.bools.push_back(from.bools[at]); break;
            case Lane::Boxed: out.boxes.push_back(from.boxes[at]); break;
        }
    }
    return out;
}

std::optional<TypedVector> cast_kernel(std::string_view target, TypedVector& v) {
    // One cast rule, looked up from the vector's element type text, serves every row.
    const CastRule* rule = lookup_cast(element_type_text(v), target);
    if (!rule) return std::nullopt;
    std::vector<Value> converted;
    converted.reserve(width(v));
    for (size_t i = 0; i < width(v); ++i) {
        auto r = rule->convert(v.boxed(i));
        // One failed conversion gives up the whole column.
        if (!r) return std::nullopt;
        converted.push_back(std::move(*r));
    }
    std::optional<TypedVector> out = TypedVector::gather(converted);
    if (!out) return std::nullopt;
    out->rows = v.rows;
    out->constant = v.constant;
    return out;
}

}  // namespace zerith
