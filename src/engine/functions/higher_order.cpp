/*
 * Registers map, reduce, any and all as row-scoped lazy built-ins that receive unevaluated
 * argument nodes, and reverse as an eager one. Each lazy implementation first tries a bulk path
 * and otherwise evaluates the expression per element. A `RowScope` binds the current element, and
 * for reduce also the accumulator. map over a lazy sequence only records the transform. reverse
 * keeps the source's form, reversing a lane without boxing.
 */
#include "engine/functions/higher_order.h"

#include <algorithm>

#include "engine/bulk/bulk_calls.h"
#include "engine/bulk/bulk_rows.h"
#include "engine/functions/fold_in_place.h"
#include "engine/functions/helpers.h"
#include "engine/functions/lazy.h"
#include "engine/functions/row_functions.h"
#include "engine/values/collection.h"

namespace zerith {

namespace {

std::unexpected<ExpressionError> requires_sequence(std::string_view name) {
    return fail_with(std::string(name) + "() requires an array or column.");
}

// The mapped element type is the expression's type, `args[1]`.
Result<Type> map_result(const std::vector<Type>& args, const Call& call) {
    if (is_element_sequence(args[0])) return Type::of("array", args[1]);
    if (args[0].name == "lazy") return Type::of("lazy", args[1]);
    return std::unexpected(fail(call, "map()'s first argument must be an array, column, or lazy sequence."));
}

// A lazy sequence only records the expression; an array or column maps at once.
Result<Value> map_impl(const std::vector<NodePtr>& args, const Environment& env, const EvaluateCallback& evaluate,
                       const RowScope* row) {
    // The bulk path gets the first chance, before the source is even evaluated here.
    if (auto done = try_bulk_map(args, env, evaluate, row)) return std::move(*done);
    TRY(Value source, evaluate(*args[0], env, row));
    if (source.is<std::shared_ptr<const LazySequence>>())
        return with_transform(*source.as<std::shared_ptr<const LazySequence>>(), LazyTransformKind::Map, args[1], env,
                              evaluate, row);
    if (!is_sequence(source)) return requires_sequence("map");
    // Maps the whole sequence at once when possible, and takes the element type from the first
    // result.
    if (auto bulk = bulk_results(source, *args[1], env)) {
        Type element = type_of((*bulk)->at(0));
        TRY(Array mapped, Array::make(std::move(*bulk), std::move(element)));
        return make_value(std::move(mapped));
    }
    const std::vector<Value>& elements = *sequence_elements(source);
    std::vector<Value> results;
    results.reserve(elements.size());
    TRY_VOID(for_each_element(elements, *args[1], env, evaluate, row, [&](const Value&, Value result) {
        results.push_back(std::move(result));
        return true;
    }));
    // With no results, a null first result leaves the element type to `results_type` to work out
    // from the expression and source.
    TRY(Type element, results_type(results.empty() ? nullptr : &results.front(), *args[1], env, source, "map", row));
    TRY(Array mapped, Array::make(std::move(results), std::move(element)));
    return make_value(std::move(mapped));
}

Result<Type> reduce_result(const std::vector<Type>& args, const Call& call) {
    if (!is_element_sequence(args[0]))
        return std::unexpected(fail(call, "reduce()'s first argument must be an array or column."));
    // The expression's type must equal the start value's, and that type is reduce's result.
    if (!(args[2] == args[1]))
        return std::unexpected(fail(call, "reduce()'s expression must produce the same type as its starting value."));
    return args[1];
}

Result<Value> reduce_impl(const std::vector<NodePtr>& args, const Environment& env, const EvaluateCallback& evaluate,
                          const RowScope* row) {
    if (auto done = try_bulk_reduce(args, env, evaluate, row)) return std::move(*done);
    TRY(Value source, evaluate(*args[0], env, row));
    if (!is_sequence(source)) return requires_sequence("reduce");
    TRY(Value accumulator, evaluate(*args[1], env, row));
    // `bulk_fold` may fold the whole sequence at once. Otherwise the scope below exposes the live
    // accumulator and each element in turn.
    if (auto done = bulk_fold(source, accumulator, *args[2], env)) return std::move(*done);
    RowScope scope(nullptr, &accumulator, row);
    // `step` gives true when it updated the accumulator in place and false to fall back to full
    // evaluation. Its errors are tagged with the expression's position.
    std::optional<FoldInPlace> in_place = FoldInPlace::of(*args[2], env);
    for (const Value& element : *sequence_elements(source)) {
        scope.set_element(&element);
        if (in_place) {
            auto appended = in_place->step(accumulator, env, evaluate, &scope);
            if (!appended) return std::unexpected(at_position(std::move(appended).error(), args[2]->position));
            if (*appended) continue;
        }
        // The scope points at `accumulator`, so the next element sees this new value as `[acc]`.
        TRY(accumulator, evaluate(*args[2], env, &scope));
    }
    // An empty sequence returns the start value unchanged.
    return accumulator;
}

Result<Type> predicate_result(const std::vector<Type>& args, const Call& call, std::string_view name) {
    if (!is_element_sequence(args[0]))
        return std::unexpected(fail(call, std::string(name) + "()'s first argument must be an array or column."));
    if (as_str(args[1]) != "boolean")
        return std::unexpected(fail(call, std::string(name) + "()'s predicate must be a boolean."));
    return Type::flat("boolean");
}

Result<Type> any_result(const std::vector<Type>& args, const Call& call) { return predicate_result(args, call, "any"); }
Result<Type> all_result(const std::vector<Type>& args, const Call& call) { return predicate_result(args, call, "all"); }

// Stops at the first element whose predicate gives `stop`, so later elements
// are never evaluated; values that are not booleans are passed over.
Result<Value> fold_predicate(const std::vector<NodePtr>& args, const Environment& env, const EvaluateCallback& evaluate,
                             const RowScope* row, std::string_view name, bool stop) {
    TRY(Value source, evaluate(*args[0], env, row));
    const std::vector<Value>* elements = sequence_elements(source);
    if (!elements) return requires_sequence(name);
    bool stopped = false;
    TRY_VOID(for_each_element(*elements, *args[1], env, evaluate, row, [&](const Value&, Value result) {
        // For example, any([1, 5, 8], [_] > 6) gives false, false, true and stops at 8, returning
        // true. all stops at the first false. With no stop, the result is `!stop`: false for any
        // and true for all, including on an empty sequence.
        stopped = result.is<bool>() && result.as<bool>() == stop;
        return !stopped;
    }));
    return Value(stopped ? stop : !stop);
}

Result<Value> any_impl(const std::vector<NodePtr>& args, const Environment& env, const EvaluateCallback& evaluate,
                       const RowScope* row) {
    return fold_predicate(args, env, evaluate, row, "any", true);
}

Result<Value> all_impl(const std::vector<NodePtr>& args, const Environment& env, const EvaluateCallback& evaluate,
                       const RowScope* row) {
    return fold_predicate(args, env, evaluate, row, "all", false);
}

constexpr std::string_view REVERSE_MESSAGE = "reverse() requires an array or column.";

Result<Type> reverse_result(const std::vector<Type>& args, const Call& call) {
    if (!is_element_sequence(args[0])) return std::unexpected(fail(call, std::string(REVERSE_MESSAGE)));
    return args[0];
}

// The reversed elements in the source's form: a column stays a column.
template <class Elements>
Result<Value> reversed_like(const Value& source, Elements reversed) {
    if (source.is<std::shared_ptr<const Column>>()) {
        const Column& column = *source.as<std::shared_ptr<const Column>>();
        TRY(Column out, Column::make(column.name, std::move(reversed), column.element_type));
        return make_value(std::move(out));
    }
    TRY(Array out, Array::make(std::move(reversed), source.as<std::shared_ptr<const Array>>()->element_type));
    return make_value(std::move(out));
}

Result<Value> reverse_impl(std::vector<Value>& args) {
    // A lane is taken backwards as a lane, without boxing a cell.
    if (const Cells* cells = unboxed_cells(args[0])) {
        std::vector<size_t> rows(cells->size());
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = rows.size() - 1 - i;
        return reversed_like(args[0], cells->take(rows));
    }
    const std::vector<Value>* elements = sequence_elements(args[0]);
    if (!elements) return fail_with(std::string(REVERSE_MESSAGE));
    // Boxed elements are copied in reverse and keep the source's element type.
    return reversed_like(args[0], std::vector<Value>(elements->rbegin(), elements->rend()));
}

}  // namespace

void register_higher_order(SpecMap& table) {
    register_row_scoped(table, "Sequences and higher-order functions", {
        {"map", 2, 2, map_result, map_impl, 1,
         {"map(xs: array | column | lazy, expression) -> array | lazy",
          "The expression applied to each element (`[_]`, or a closure's parameter).",
          "map(array(1, 2, 3), [_] * 10)",
          "[10, 20, 30]  (array{int})"}},
        {"reduce", 3, 3, reduce_result, reduce_impl, 2,
         {"reduce(xs: array | column, start: T, expression) -> T",
          "Folds the elements into one value: `[acc]` starts as `start` and becomes the expression for each element `[_]`.",
          "reduce(array(1, 2, 3, 4), 0, [acc] + [_])",
          "10  (int)"}},
        {"any", 2, 2, any_result, any_impl, 1,
         {"any(xs: array | column, predicate) -> boolean",
          "True when the predicate holds for some element.",
          "any(array(1, 5, 8), [_] > 6)",
          "TRUE  (boolean)"}},
        {"all", 2, 2, all_result, all_impl, 1,
         {"all(xs: array | column, predicate) -> boolean",
          "True when the predicate holds for every element.",
          "all(array(1, 5, 8), |x| x > 0)",
          "TRUE  (boolean)"}},
    });
    // reverse is eager, so it is registered through the plain table rather than the row-scoped
    // one.
    register_entries(table, "Sequences and higher-order functions", {
        {"reverse", 1, 1, reverse_result, reverse_impl,
         {"reverse(xs: array{T} | column{T}) -> same type",
          "The elements in reverse order.",
          "reverse(array(1, 2, 3))",
          "[3, 2, 1]  (array{int})"}},
    });
}

}  // namespace zerith
