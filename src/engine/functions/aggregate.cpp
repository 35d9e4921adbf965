/*
 * Implements the sum and avg built-ins: their result-type functions, run by the checker on
 * argument types, and their evaluators. A single array or column held unboxed in an int, decimal
 * or quantity lane is totalled straight from the lane without boxing cells. Otherwise the values
 * from aggregate_sequence are dispatched on the first value's kind and totalled as ints, decimals,
 * quantity amounts, duration components or complex parts. sum receives argument nodes so
 * try_bulk_sum can take a pipeline first; avg receives evaluated values. mean_of,
 * int_total_decimal and lane_value are shared with other callers through the header.
 */
#include "engine/functions/aggregate.h"

#include <algorithm>
#include <ranges>

#include "engine/bulk/bulk_calls.h"
#include "engine/functions/helpers.h"
#include "platform/decimal64.h"
#include "platform/decimal_narrow.h"

namespace zerith {

namespace {

// A single collection argument must have an element type in the summable list, and that type is
// the result. Loose arguments are first tried with number_join, then as one type shared by all of
// them from the listed kinds.
Result<Type> sum_result(const std::vector<Type>& args, const Call& call) {
    auto [types, collection] = aggregate_types(args);
    if (collection) {
        if (one_of(as_str(types[0]), {"int", "decimal", "currency", "tonnage", "percent", "duration", "complex"}))
            return types[0];
        return std::unexpected(fail(call, "sum() over a column requires a numeric, quantity, duration, or complex column."));
    }
    if (auto joined = number_join(types)) return *joined;
    if (auto shared = shared_type_among(types, {"currency", "tonnage", "percent", "duration", "complex"})) return *shared;
    return std::unexpected(
        fail(call, "sum() arguments must all be numbers, or all the same quantity, duration, or complex type."));
}

// Numbers always average to decimal, even when all are ints: avg(1, 2) is 1.5. Quantity and
// complex kinds keep their type. Duration is not in either list, so avg over durations fails at
// checking.
Result<Type> avg_result(const std::vector<Type>& args, const Call& call) {
    auto [types, collection] = aggregate_types(args);
    if (collection) {
        std::string element = as_str(types[0]);
        if (one_of(element, {"int", "decimal"})) return Type::flat("decimal");
        if (one_of(element, {"currency", "tonnage", "percent", "complex"})) return types[0];
        return std::unexpected(fail(call, "avg() over a column requires a numeric, quantity, or complex column."));
    }
    if (number_join(types)) return Type::flat("decimal");
    if (auto shared = shared_type_among(types, {"currency", "tonnage", "percent", "complex"})) return *shared;
    return std::unexpected(fail(call, "avg() arguments must all be numbers, or all the same quantity type."));
}

// Decimal total of the parts `part` picks out; elements it skips (nullopt)
// are of another variant, which the checker already excluded.
template <class Items, class Part>
Result<Decimal> decimal_total(const Items& values, Part part) {
    // decimal_add_fast is tried first. Only when it returns false does the checked decimal_add
    // run, and any error from it leaves through TRY.
    Decimal total;
    for (const auto& v : values) {
        if (std::optional<Decimal> d = part(v); d && !decimal_add_fast(total, *d)) {
            TRY(total, decimal_add(total, *d));
        }
    }
    return total;
}

std::optional<Decimal> number_part(const Value& v) {
    if (!v.is<Number>()) return std::nullopt;
    return number_to_decimal(v.as<Number>());
}
std::optional<Decimal> amount_part(const Value& v) {
    if (!v.is<Quantity>()) return std::nullopt;
    return v.as<Quantity>().amount;
}
std::optional<Decimal> real_part(const Value& v) {
    if (!v.is<Complex>()) return std::nullopt;
    return v.as<Complex>().real;
}
std::optional<Decimal> imag_part(const Value& v) {
    if (!v.is<Complex>()) return std::nullopt;
    return v.as<Complex>().imag;
}

// Works for int64 and int32 alike. Overflow becomes a too_large() error instead of a wrapped
// total.
template <class T>
Result<T> checked_add(T a, T b) {
    T out;
    if (__builtin_add_overflow(a, b, &out)) return too_large();
    return out;
}

// Reached only when no value is a decimal. Values that are not ints are skipped.
Result<Value> int_total(const std::vector<Value>& values) {
    int64_t total = 0;
    for (const auto& v : values) {
        if (v.is_int()) {
            TRY(total, checked_add(total, v.int_value()));
        }
    }
    return Value::integer(total);
}

// Months, days and seconds are totalled apart: a month has no fixed length.
Result<Value> duration_total(const std::vector<Value>& values) {
    // Each component is checked for overflow on its own and never carried into another, so 1mo
    // plus 30d stays "1mo 30d".
    Duration total;
    for (const auto& v : values) {
        if (!v.is<Duration>()) continue;
        const auto& d = v.as<Duration>();
        TRY(total.months, checked_add(total.months, d.months));
        TRY(total.days, checked_add(total.days, d.days));
        TRY(total.seconds, checked_add(total.seconds, d.seconds));
    }
    return Value(total);
}

// The kind comes from the first value. If Quantity::make refuses the amount, that error is
// returned.
Result<Value> quantity_of(const Decimal& amount, const Value& first) {
    TRY(Quantity q, Quantity::make(amount, first.as<Quantity>().kind));
    return Value(q);
}

// A lane's total: in one exact pass while it fits (over the narrow rows when
// the lane is narrow), else added one by one.
Result<Decimal> decimals_total(const DecimalStore& decimals) {
    // decimal_exact_sum gives an empty result when the total does not fit in its single pass. Then
    // each element is added with decimal_total, which checks every addition.
    auto narrow = decimals.narrow();
    if (auto exact = narrow ? decimal_exact_sum(*narrow) : decimal_exact_sum(*decimals.wide()))
        return *exact;
    return decimal_total(std::views::iota(size_t{0}, decimals.size()), [&](size_t i) { return std::optional(decimals[i]); });
}

// The total of an int, decimal or quantity lane, without boxing a cell.
Result<Value> lane_total(const Cells& cells) {
    // Int lanes give an int total checked for overflow at every step. Decimal and quantity lanes
    // give a decimal, wrapped back into the lane's kind by lane_value.
    if (cells.lane() == CellLane::Int) {
        int64_t sum = 0;
        for (int64_t i : cells.ints()) {
            TRY(sum, checked_add(sum, i));
        }
        return Value::integer(sum);
    }
    TRY(Decimal sum, decimals_total(cells.decimals()));
    return lane_value(sum, cells);
}

// The mean of a summable lane, without boxing a cell. Ints are totalled as
// 128-bit integers (see int_total_decimal).
Result<Value> lane_mean(const Cells& cells) {
    // The 128-bit int sum needs no per-step check: fewer than 2^32 values of at most 2^63 each
    // stay within 2^95.
    Decimal total;
    if (cells.lane() == CellLane::Int) {
        __int128 sum = 0;
        for (int64_t i : cells.ints()) sum += i;
        total = int_total_decimal(sum);
    } else {
        TRY(total, decimals_total(cells.decimals()));
    }
    TRY(Decimal mean, mean_of(total, cells.size()));
    return lane_value(mean, cells);
}

// An array or column held unboxed in a summable lane; null for other
// arguments, which take the general road.
const Cells* summable_cells(const std::vector<Value>& args) {
    // The fast path needs exactly one argument, held unboxed, in an int, decimal or quantity lane,
    // and with at least one cell. An empty lane goes the general way so it reaches the "requires
    // at least one value" error.
    const Cells* cells = args.size() == 1 ? unboxed_cells(args[0]) : nullptr;
    if (!cells) return nullptr;
    const bool summable =
        cells->lane() == CellLane::Int || cells->lane() == CellLane::Decimal || cells->lane() == CellLane::Quantity;
    return summable && cells->size() > 0 ? cells : nullptr;
}

// One decimal anywhere makes the whole total decimal: sum(1, 2.5) is the decimal 3.5, not an int.
bool any_decimal(const std::vector<Value>& values) {
    return std::any_of(values.begin(), values.end(), [](const Value& v) { return v.is_decimal(); });
}

}  // namespace

// Callers reject empty input first, so count is at least 1 here. Any error from decimal_div is
// passed on.
Result<Decimal> mean_of(const Decimal& total, size_t count) {
    return decimal_div(total, Decimal::from_int(static_cast<int64_t>(count)));
}

// Exactly what adding the ints as decimals gives: fewer than 2^32 of them
// (far more than memory holds) always total within 96 bits.
Decimal int_total_decimal(__int128 sum) {
    // from_parts takes an unsigned magnitude plus a sign. The bound noted above keeps -sum within
    // range.
    const bool negative = sum < 0;
    return Decimal::from_parts(static_cast<u128>(negative ? -sum : sum), 0, negative);
}

// Non-quantity lanes give a plain decimal. Quantity lanes rebuild an amount of the lane's kind,
// and Quantity::make may still refuse it.
Result<Value> lane_value(const Decimal& amount, const Cells& lane) {
    if (lane.lane() != CellLane::Quantity) return Value::decimal(amount);
    TRY(Quantity q, Quantity::make(amount, lane.kind()));
    return Value(q);
}

// The first value's kind picks the branch. The part functions skip values of any other kind, which
// the checker has already ruled out.
Result<Value> sum_values(std::vector<Value>& args) {
    if (const Cells* cells = summable_cells(args)) return lane_total(*cells);
    const auto& values = aggregate_sequence(args);
    if (values.empty()) return fail_with("sum() requires at least one value.");
    const Value& first = values[0];
    switch (first.kind()) {
        case ValueKind::Number: {
            if (!any_decimal(values)) return int_total(values);
            TRY(Decimal total, decimal_total(values, number_part));
            return Value::decimal(total);
        }
        case ValueKind::Duration: return duration_total(values);
        case ValueKind::Quantity: {
            TRY(Decimal total, decimal_total(values, amount_part));
            return quantity_of(total, first);
        }
        case ValueKind::Complex: {
            TRY(Decimal real, decimal_total(values, real_part));
            TRY(Decimal imag, decimal_total(values, imag_part));
            return Value(Complex{real, imag});
        }
        default: return fail_with("sum() requires numeric or summable values.");
    }
}

namespace {

// Lazy only so a pipeline argument (sum(map(range(0, n), ...))) can run a
// column at a time without being built element by element first.
Result<Value> sum_call(const std::vector<NodePtr>& args, const Environment& env, const EvaluateCallback& evaluate,
                       const RowScope* row) {
    // try_bulk_sum runs first. When it gives nothing, each argument is evaluated in order, the
    // first error stops the call, and the values go to sum_values.
    if (auto done = try_bulk_sum(args, env, evaluate, row)) return std::move(*done);
    std::vector<Value> values;
    values.reserve(args.size());
    for (const auto& arg : args) {
        TRY(Value v, evaluate(*arg, env, row));
        values.push_back(std::move(v));
    }
    return sum_values(values);
}

// The mean divides by values.size(), the count of all values. For avg(1, 2), the total is 3 and
// the mean is 1.5. A complex mean divides the real and imaginary totals separately by the same
// count.
Result<Value> avg_impl(std::vector<Value>& args) {
    if (const Cells* cells = summable_cells(args)) return lane_mean(*cells);
    const auto& values = aggregate_sequence(args);
    if (values.empty()) return fail_with("avg() requires at least one value.");
    const Value& first = values[0];
    switch (first.kind()) {
        case ValueKind::Number: {
            TRY(Decimal total, decimal_total(values, number_part));
            TRY(Decimal mean, mean_of(total, values.size()));
            return Value::decimal(mean);
        }
        case ValueKind::Quantity: {
            TRY(Decimal total, decimal_total(values, amount_part));
            TRY(Decimal mean, mean_of(total, values.size()));
            return quantity_of(mean, first);
        }
        case ValueKind::Complex: {
            TRY(Decimal real, decimal_total(values, real_part));
            TRY(Decimal imag, decimal_total(values, imag_part));
            TRY(Decimal real_mean, mean_of(real, values.size()));
            TRY(Decimal imag_mean, mean_of(imag, values.size()));
            return Value(Complex{real_mean, imag_mean});
        }
        default: return fail_with("avg() requires numeric, quantity, or complex values.");
    }
}

}  // namespace

// Each entry gives the name, the minimum argument count (1), no maximum (nullopt), the result-type
// function, the evaluator, and the doc strings: signature, description, example and shown result.
void register_aggregate(SpecMap& table) {
    register_entries(table, "Numbers", {
        {"sum", 1, std::nullopt, sum_result, sum_call,
         {"sum(values: T...) -> T",
          "The total of the arguments, or of a single array or column; numbers, quantities, durations or complex numbers.",
          "sum($1.50, $2.25)",
          "$3.75  (currency)"}},
        {"avg", 1, std::nullopt, avg_result, avg_impl,
         {"avg(values: T...) -> decimal | T",
          "The arithmetic mean of the arguments, or of a single array or column; numbers give a decimal.",
          "avg(1, 2)",
          "1.5  (decimal)"}},
    });
}

}  // namespace zerith
