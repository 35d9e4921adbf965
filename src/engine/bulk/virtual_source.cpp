/*
 * Recognises and builds the sources the column road makes for itself: sequence variables, range
 * calls, map and filter over such a source, and arithmetic chained over these and numbers.
 * is_virtual_source looks only at the tree and the environment, through virtual_kind.
 * build_virtual_source and count_virtual_source then run a Builder, which evaluates range bounds,
 * turns each part into a TypedVector and combines the parts with binary_kernel, bulk_map and
 * bulk_filter. Steps and the collections the element road would allocate are charged to the
 * BulkAttempt. Any refusal or failed charge returns nullopt, leaving the expression to the element
 * road.
 */
#include "engine/bulk/virtual_source.h"

#include <algorithm>
#include <array>

#include "engine/bulk/kernels.h"
#include "engine/evaluator/row_scope.h"
#include "engine/functions/range.h"
#include "engine/functions/row_functions.h"
#include "engine/parser/left_spine.h"

namespace zerith {

namespace {

using i128 = __int128;

// Bounds the recursion of virtual_kind over nested calls and operands; deeper trees are not
// virtual sources.
constexpr int MAX_DEPTH = 16;

bool is_lifted_operator(std::string_view op) {
    for (std::string_view known : {"+", "-", "*", "/", "//", "%", "**"})
        if (op == known) return true;
    return false;
}

// An array or column variable.
const Value* sequence_variable(const Node& node, const Environment& env) {
    if (!node.is<Identifier>()) return nullptr;
    auto it = env.variables.find(node.as<Identifier>().name);
    return it != env.variables.end() && is_sequence(it->second) ? &it->second : nullptr;
}

// Its elements: the lane copied, or the values gathered when all have one
// argument-free type.
std::optional<TypedVector> elements_of(const Value& source) {
    // A column held unboxed is read in full. An empty one is refused, because the source must have
    // rows.
    if (const Cells* cells = unboxed_cells(source)) {
        if (cells->size() == 0) return std::nullopt;
        TypedVector out;
        out.read_cells(*cells, 0, cells->size());
        return out;
    }
    // Any other sequence goes through gather, which refuses empty or mixed elements.
    return TypedVector::gather(*sequence_elements(source));
}

const Value* number_constant(const Node& node, const Environment& env) {
    const Value* v = nullptr;
    // A literal or a variable counts, but only when its value is a Number.
    if (node.is<Literal>()) v = &node.as<Literal>().value;
    if (node.is<Identifier>()) {
        auto it = env.variables.find(node.as<Identifier>().name);
        if (it != env.variables.end()) v = &it->second;
    }
    return v && v->is<Number>() ? v : nullptr;
}

// map() and filter() with a closure argument are rewritten first, as the evaluator does.
std::optional<Call> row_call(const Call& call, const Environment& env) {
    if (call.args.size() != 2 || !(calls_builtin(call, "map", env) || calls_builtin(call, "filter", env)))
        return std::nullopt;
    // rewrite_call gives nullopt when the call cannot be handled; an empty inner value means the
    // call is used unchanged.
    auto rewritten = rewrite_call(call, *env.functions.find(call.name), env.functions);
    if (!rewritten) return std::nullopt;
    return rewritten->value_or(call);
}

// Its arguments must be pure: an attempt that gives up hands the call to the
// element road, which evaluates them again, so nothing they do may be seen twice
// (a host function's effects).
bool is_range_call(const Call& call, const Environment& env) {
    if (call.args.size() < 1 || call.args.size() > 3 || !calls_builtin(call, "range", env)) return false;
    return std::all_of(call.args.begin(), call.args.end(),
                       [&](const NodePtr& arg) { return is_pure_row_expression(*arg, env); });
}

// The kind of collection the element road would build: a column (true) or an
// array (false); nullopt when the node is not a virtual source. Lifting keeps
// the kind of its collection operands, which must agree.
std::optional<bool> virtual_kind(const Node& node, const Environment& env, int depth) {
    if (depth > MAX_DEPTH) return std::nullopt;
    // A column variable gives true and an array variable gives false.
    if (const Value* source = sequence_variable(node, env)) return source->is<std::shared_ptr<const Column>>();
    if (node.is<Call>()) {
        const Call& call = node.as<Call>();
        // range always yields an array. map and filter also yield arrays, once their source is
        // itself virtual and their second argument is pure.
        if (is_range_call(call, env)) return false;
        auto rewritten = row_call(call, env);
        if (!rewritten || !virtual_kind(*rewritten->args[0], env, depth + 1) ||
            !is_pure_row_expression(*rewritten->args[1], env))
            return std::nullopt;
        return false;
    }
    if (!node.is<BinaryOp>()) return std::nullopt;
    // A chain such as a + 1 - b is walked from its leftmost operand. Each applied operator must be
    // lifted, and a numeric constant on its right is accepted as it is. Any other right operand
    // must be virtual and of the leftmost's kind, so an array variable a plus a column variable b
    // fails.
    LeftSpine spine(node);
    std::optional<bool> kind = virtual_kind(spine.leftmost(), env, depth + 1);
    for (size_t i = 0; kind && i < spine.size(); ++i) {
        const auto& op = spine.applied(i).as<BinaryOp>();
        if (!is_lifted_operator(op.op)) return std::nullopt;
        if (number_constant(*op.right, env)) continue;
        if (virtual_kind(*op.right, env, depth + 1) != kind) return std::nullopt;
    }
    return kind;
}

class Builder {
public:
    Builder(const Environment& env, const EvaluateCallback& evaluate, const RowScope* row, BulkAttempt& attempt)
        : env_(env), evaluate_(evaluate), row_(row), attempt_(attempt) {}

    // Charges one step for each node visited. A node that is neither a sequence variable nor a
    // BinaryOp is read as a call, the only other shape virtual_kind accepts.
    std::optional<VectorPtr> build(const Node& node, bool may_be_empty = false) {
        if (!attempt_.charge_steps(1)) return std::nullopt;
        if (const Value* source = sequence_variable(node, env_)) {
            auto gathered = elements_of(*source);
            if (!gathered) return std::nullopt;
            return std::make_shared<TypedVector>(std::move(*gathered));
        }
        if (node.is<BinaryOp>()) return lifted(node);
        const Call& call = node.as<Call>();
        if (is_range_call(call, env_)) return range(call);
        auto rewritten = row_call(call, env_);
        if (!rewritten) return std::nullopt;
        // The rewritten call's first argument is built recursively as a source of its own.
        auto source = build(*rewritten->args[0]);
        if (!source) return std::nullopt;
        auto out = rewritten->name == "map" ? bulk_map(*source, *rewritten->args[1], env_, attempt_)
                                            : bulk_filter(*source, *rewritten->args[1], env_, attempt_);
        // An empty map or filter result is refused unless the caller allows it. The result's rows
        // are charged as the boxed values the element road would make.
        if (!out || ((*out)->rows == 0 && !may_be_empty) || !admit((*out)->rows)) return std::nullopt;
        return out;
    }

    // A filter's kept elements are counted, not built; the charges are the same.
    std::optional<size_t> count(const Node& node) {
        // Only an outermost filter is counted without building. Anything else is built, with an
        // empty result allowed, and its row count is returned.
        auto rewritten = node.is<Call>() ? row_call(node.as<Call>(), env_) : std::nullopt;
        if (!rewritten || rewritten->name != "filter") {
            auto built = build(node, true);
            if (!built) return std::nullopt;
            return (*built)->rows;
        }
        // This charge matches the one build makes for the filter node itself.
        if (!attempt_.charge_steps(1)) return std::nullopt;
        auto source = build(*rewritten->args[0]);
        if (!source) return std::nullopt;
        auto kept = bulk_count(*source, *rewritten->args[1], env_, attempt_);
        if (!kept || !admit(*kept)) return std::nullopt;
        return kept;
    }

private:
    // Charges one Value per row; false means the memory budget is spent.
    bool admit(size_t rows) { return attempt_.charge_memory(rows * sizeof(Value)); }

    // Bounds that would fail, or give no elements, are left to the element road.
    std::optional<VectorPtr> range(const Call& call) {
        std::vector<int64_t> bounds;
        for (const auto& arg : call.args) {
            // Each bound is evaluated in the current row scope; a failed or non-int bound leaves
            // the call to the element road.
            auto v = evaluate_(*arg, env_, row_);
            if (!v || !v->is_int()) return std::nullopt;
            bounds.push_back(v->int_value());
        }
        // With one argument, that argument is the stop and the start is 0; the step defaults to 1.
        int64_t start = bounds.size() == 1 ? 0 : bounds[0];
        int64_t stop = bounds.size() == 1 ? bounds[0] : bounds[1];
        int64_t step = bounds.size() == 3 ? bounds[2] : 1;
        if (step == 0) return std::nullopt;
        i128 low = step > 0 ? start : stop, high = step > 0 ? stop : start;
        i128 magnitude = step > 0 ? i128{step} : -i128{step};
        // The count is the distance rounded up to whole steps, in 128 bits so stop - start cannot
        // overflow. For range(10, 0, -3): low is 0, high is 10, magnitude is 3, and count is (10 +
        // 2) / 3 = 4, giving 10, 7, 4 and 1.
        i128 count = high > low ? (high - low + magnitude - 1) / magnitude : 0;
        if (count == 0 || count > RANGE_LIMIT || !admit(static_cast<size_t>(count))) return std::nullopt;
        return std::make_shared<TypedVector>(TypedVector::of_sequence(start, step, static_cast<size_t>(count)));
    }

    std::optional<VectorPtr> lifted(const Node& node) {
        LeftSpine spine(node);
        auto acc = build(spine.leftmost());
        for (size_t i = 0; acc && i < spine.size(); ++i) {
            const auto& op = spine.applied(i).as<BinaryOp>();
            std::optional<VectorPtr> right;
            // A number on the right becomes a constant vector as long as acc, charged one step. A
            // number with no lane leaves right empty, and the build gives up.
            if (const Value* constant = number_constant(*op.right, env_)) {
                if (!attempt_.charge_steps(1)) return std::nullopt;
                auto vector = TypedVector::of_constant(*constant, (*acc)->rows);
                if (vector) right = std::make_shared<TypedVector>(std::move(*vector));
            } else {
                right = build(*op.right);
            }
            // Both operands must have equal rows, and each operation charges a result of that many
            // rows.
            if (!right || (*right)->rows != (*acc)->rows || !admit((*acc)->rows)) return std::nullopt;
            auto combined = binary_kernel(op.op, **acc, **right);
            if (!combined) return std::nullopt;
            // Each combined result becomes the left operand of the next operator in the chain.
            acc = std::make_shared<TypedVector>(std::move(*combined));
        }
        return acc;
    }

    const Environment& env_;
    const EvaluateCallback& evaluate_;
    const RowScope* row_;
    BulkAttempt& attempt_;
};

}  // namespace

std::optional<VectorPtr> bulk_map(const VectorPtr& source, const Node& expression, const Environment& env,
                                  BulkAttempt& attempt) {
    RowColumns columns(source, source->rows);
    // Every row's steps are charged up front, before any window runs.
    if (!attempt.charge_steps(source->rows * row_steps(expression))) return std::nullopt;
    auto out = std::make_shared<TypedVector>();
    bool ran = run_windows(expression, env, columns, [&](TypedVector& window, size_t offset) {
        if (!out->append(window)) return false;
        // The reservation waits for the first window. An append to an empty vector replaces or
        // resets it whole, which would drop any earlier room, and only then is the result's lane
        // known.
        if (offset == 0) out->reserve(source->rows);
        return true;
    });
    if (!ran) return std::nullopt;
    return out;
}

namespace {

// Runs `predicate` over the source a window at a time, handing each window's
// flags and first row to `keep`.
template <class Keep>
bool run_predicate(const VectorPtr& source, const Node& predicate, const Environment& env, BulkAttempt& attempt,
                   Keep keep) {
    RowColumns columns(source, source->rows);
    if (!attempt.charge_steps(source->rows * row_steps(predicate))) return false;
    return run_windows(predicate, env, columns, [&](const TypedVector& flags, size_t offset) {
        // A predicate window that is not boolean ends the run, and the attempt with it.
        return flags.lane == Lane::Bool && keep(flags, offset);
    });
}

}  // namespace

std::optional<VectorPtr> bulk_filter(const VectorPtr& source, const Node& predicate, const Environment& env,
                                     BulkAttempt& attempt) {
    auto out = std::make_shared<TypedVector>();
    out->lane = source->lane;
    out->kind = source->kind;
    // Room for every row at once, most of it never touched when few are kept:
    // growing by doubling would copy the kept rows again and again.
    out->reserve(source->rows);
    // positions is reused for every window; true_positions needs room for each window's rows.
    std::array<uint32_t, WINDOW_ROWS> positions;
    bool ran = run_predicate(source, predicate, env, attempt, [&](const TypedVector& flags, size_t offset) {
        size_t kept = true_positions(flags, positions.data());
        // offset maps the window's positions back to source rows.
        out->append_positions(*source, offset, std::span(positions.data(), kept));
        return true;
    });
    if (!ran) return std::nullopt;
    return out;
}

std::optional<size_t> bulk_count(const VectorPtr& source, const Node& predicate, const Environment& env,
                                 BulkAttempt& attempt) {
    size_t kept = 0;
    bool ran = run_predicate(source, predicate, env, attempt, [&](const TypedVector& flags, size_t) {
        // Kept rows are only counted, so no result vector is built.
        kept += count_true(flags);
        return true;
    });
    if (!ran) return std::nullopt;
    return kept;
}

bool is_virtual_source(const Node& node, const Environment& env) { return virtual_kind(node, env, 0).has_value(); }

std::optional<VectorPtr> build_virtual_source(const Node& node, const Environment& env,
                                              const EvaluateCallback& evaluate, const RowScope* row,
                                              BulkAttempt& attempt) {
    return Builder(env, evaluate, row, attempt).build(node);
}

std::optional<size_t> count_virtual_source(const Node& node, const Environment& env, const EvaluateCallback& evaluate,
                                           const RowScope* row, BulkAttempt& attempt) {
    return Builder(env, evaluate, row, attempt).count(node);
}

}  // namespace zerith
