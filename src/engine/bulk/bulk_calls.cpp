#include "engine/bulk/bulk_calls.h"

#include <cstddef>
#include <iterator>

#include "engine/bulk/bulk_switch.h"
#include "engine/bulk/row_expression.h"
#include "engine/bulk/typed_fold.h"
#include "engine/bulk/virtual_source.h"

namespace zerith {

namespace {

// A variable source is already a value: the hooks beside the element loops take it.
bool takes(const std::vector<NodePtr>& args, size_t count, const Environment& env) {
    return bulk_kernels_enabled() && args.size() == count && !args[0]->is<Identifier>() &&
           is_virtual_source(*args[0], env);
}

template <class Attempt>
std::optional<Value> settle(Attempt run) {
    BulkAttempt attempt;
    std::optional<Value> answer = run(attempt);
    if (answer) attempt.commit();
    return answer;
}

// Rows [row, end) of a lane, each boxed as it is read. A forward range: the
// array's buffer is allocated once at its size and each Value is built where
// it lies, with no capacity check per element.
template <class Box>
struct BoxingRows {
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;
    const Box* box;
    size_t row;
    Value operator*() const { return (*box)(row); }
    BoxingRows& operator++() {
        ++row;
        return *this;
    }
    BoxingRows operator++(int) { return {box, row++}; }
    bool operator==(const BoxingRows& other) const { return row == other.row; }
};

template <class Box>
std::vector<Value> box_rows(size_t rows, const Box& box) {
    return std::vector<Value>(BoxingRows<Box>{&box, 0}, BoxingRows<Box>{&box, rows});
}

std::vector<Value> boxed(const TypedVector& v) {
    if (v.constant || (v.lane != Lane::Int && v.lane != Lane::Decimal)) return v.boxed_all();
    if (v.sequence) {
        // Every element fits an int, so the sum taken modulo 2^64 is exact.
        const uint64_t start = static_cast<uint64_t>(v.sequence->start), step = static_cast<uint64_t>(v.sequence->step);
        return box_rows(v.rows, [=](size_t r) { return Value(Number(static_cast<int64_t>(start + r * step))); });
    }
    if (v.lane == Lane::Int) return box_rows(v.rows, [&](size_t r) { return Value(Number(v.ints[r])); });
    return box_rows(v.rows, [&](size_t r) { return Value(Number(v.decimals[r])); });
}

// `like` has an element of the array's element type. The elements come from
// one lane, so each has that type: the array is admitted (size and memory) as
// Array::make admits one, without checking every element again.
std::optional<Value> array_of(const TypedVector& values, const TypedVector& like, BulkAttempt& attempt) {
    if (!check_collection_size(values.rows) || !attempt.charge_memory(values.rows * sizeof(Value)))
        return std::nullopt;
    return make_value(Array{boxed(values), type_of(like.boxed(0))});
}

}  // namespace

std::optional<Value> try_bulk_map(const std::vector<NodePtr>& args, const Environment& env,
                                  const EvaluateCallback& evaluate, const RowScope* row) {
    if (!takes(args, 2, env) || !is_pure_row_expression(*args[1], env)) return std::nullopt;
    return settle([&](BulkAttempt& attempt) -> std::optional<Value> {
        auto source = build_virtual_source(*args[0], env, evaluate, row, attempt);
        if (!source) return std::nullopt;
        auto mapped = bulk_map(*source, *args[1], env, attempt);
        if (!mapped) return std::nullopt;
        return array_of(**mapped, **mapped, attempt);
    });
}

std::optional<Value> try_bulk_filter(const std::vector<NodePtr>& args, const Environment& env,
                                     const EvaluateCallback& evaluate, const RowScope* row) {
    if (!takes(args, 2, env) || !is_pure_row_expression(*args[1], env)) return std::nullopt;
    return settle([&](BulkAttempt& attempt) -> std::optional<Value> {
        auto source = build_virtual_source(*args[0], env, evaluate, row, attempt);
        if (!source) return std::nullopt;
        auto kept = bulk_filter(*source, *args[1], env, attempt);
        if (!kept) return std::nullopt;
        return array_of(**kept, **source, attempt);
    });
}

std::optional<Value> try_bulk_reduce(const std::vector<NodePtr>& args, const Environment& env,
                                     const EvaluateCallback& evaluate, const RowScope* row) {
    // The initial value is evaluated again when the attempt gives up, so it must be pure.
    if (!takes(args, 3, env) || !is_pure_row_expression(*args[1], env) || !is_accumulating_body(*args[2], env))
        return std::nullopt;
    return settle([&](BulkAttempt& attempt) -> std::optional<Value> {
        auto source = build_virtual_source(*args[0], env, evaluate, row, attempt);
        if (!source) return std::nullopt;
        auto init = evaluate(*args[1], env, row);
        if (!init) return std::nullopt;
        RowColumns columns(*source, (*source)->rows);
        return fold_rows(columns, *init, *args[2], env, attempt);
    });
}

std::optional<Value> try_bulk_sum(const std::vector<NodePtr>& args, const Environment& env,
                                  const EvaluateCallback& evaluate, const RowScope* row) {
    if (!takes(args, 1, env)) return std::nullopt;
    return settle([&](BulkAttempt& attempt) -> std::optional<Value> {
        auto source = build_virtual_source(*args[0], env, evaluate, row, attempt);
        if (!source) return std::nullopt;
        return typed_sum(**source);
    });
}

std::optional<Value> try_bulk_len(const std::vector<NodePtr>& args, const Environment& env,
                                  const EvaluateCallback& evaluate, const RowScope* row) {
    if (!takes(args, 1, env) || !args[0]->is<Call>()) return std::nullopt;
    return settle([&](BulkAttempt& attempt) -> std::optional<Value> {
        auto count = count_virtual_source(*args[0], env, evaluate, row, attempt);
        if (!count) return std::nullopt;
        return Value::integer(static_cast<int64_t>(*count));
    });
}

}  // namespace zerith
