/*
 * Tries map, filter, reduce, sum and len a column at a time when the first argument is a source
 * the column road builds itself. Every attempt runs inside settle, which opens a BulkAttempt and
 * commits it only when an answer comes back. A nullopt answer leaves the attempt uncommitted, so
 * the meter is restored for the element road. The results of map and filter become an array that
 * is admitted once as a whole, without rechecking each element.
 */
#include "engine/bulk/bulk_calls.h"

#include "engine/bulk/bulk_switch.h"
#include "engine/bulk/row_expression.h"
#include "engine/bulk/typed_fold.h"
#include "engine/bulk/virtual_source.h"

namespace zerith {

namespace {

// A variable source is already a value: the hooks beside the element loops take it.
bool takes(const std::vector<NodePtr>& args, size_t count, const Environment& env) {
    // The argument count must match exactly; any other count goes to the element road.
    return bulk_kernels_enabled() && args.size() == count && !args[0]->is<Identifier>() &&
           is_virtual_source(*args[0], env);
}

template <class Attempt>
std::optional<Value> settle(Attempt run) {
    BulkAttempt attempt;
    std::optional<Value> answer = run(attempt);
    // When uncommitted, the attempt's destructor restores steps, the next poll and memory, unless
    // the host stopped the call.
    if (answer) attempt.commit();
    return answer;
}

// The elements come from one lane, each of type `element`, so the array is
// admitted (size and memory) as Array::make admits one, without checking
// every element again, and keeps the lane: nothing is boxed until a reader
// asks for values.
std::optional<Value> array_of(const VectorPtr& values, Type element, BulkAttempt& attempt) {
    // Memory is charged at one Value per element before any cells are made. For example, 1000 rows
    // charge 1000 * sizeof(Value) bytes.
    if (!check_collection_size(values->rows) || !attempt.charge_memory(values->rows * sizeof(Value)))
        return std::nullopt;
    // When this is the vector's only owner, its lane is moved into the cells rather than copied.
    CellsPtr cells = to_cells(values.use_count() == 1 ? std::move(*values) : *values);
    return make_value(Array::admitted(std::move(cells), std::move(element)));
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
        return array_of(*mapped, type_of((*mapped)->boxed(0)), attempt);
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
        // The element type comes from the source's first row, not from the results, so it is known
        // even when no row is kept.
        return array_of(*kept, type_of((*source)->boxed(0)), attempt);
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
        // The initial value is evaluated inside the attempt, so if the fold gives up, whatever it
        // charged is restored along with the rest.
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
        // sum has no expression to check; it totals the source's lane directly.
        return typed_sum(**source);
    });
}

std::optional<Value> try_bulk_len(const std::vector<NodePtr>& args, const Environment& env,
                                  const EvaluateCallback& evaluate, const RowScope* row) {
    // Only a call argument qualifies, and the unsigned count is cast to a 64-bit integer value.
    if (!takes(args, 1, env) || !args[0]->is<Call>()) return std::nullopt;
    return settle([&](BulkAttempt& attempt) -> std::optional<Value> {
        auto count = count_virtual_source(*args[0], env, evaluate, row, attempt);
        if (!count) return std::nullopt;
        return Value::integer(static_cast<int64_t>(*count));
    });
}

}  // namespace zerith
