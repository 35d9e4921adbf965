/*
 * Folds typed vectors in order without visiting values one by one. typed_sum sums a vector: a
 * closed form for an int sequence, checked addition for an int lane, an exact or stepwise sum for
 * decimals. fold_rows handles a reduce body `[acc] OP e1 OP e2 ...`, recognised by
 * accumulating_terms. It charges the whole fold up front, evaluates each term's operand over a
 * window with run_row_expression, then applies the operators row by row in body order. Any
 * overflow, failed decimal step or unsupported lane returns nullopt.
 */
#include "engine/bulk/typed_fold.h"

#include <algorithm>
#include <limits>

#include "engine/bulk/decimal_kernels.h"
#include "engine/parser/left_spine.h"
#include "platform/ascii_case.h"
#include "platform/decimal64.h"

namespace zerith {

namespace {

using i128 = __int128;

bool fits(i128 v) {
    return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

// The running totals of start + i * step are a quadratic in the count, so the
// ends and the integers around its vertex bound every one of them.
std::optional<Value> sequence_sum(const IntSequence& s, size_t rows) {
    // total(k) is the sum of the first k terms. Every running total must fit, not just the last
    // one. For start 5, step -2 over 6 rows, the totals are 5, 8, 9, 8, 5, 0. The vertex is 2, so
    // k = 1, 6, 1, 2, 3, 4 is checked, which covers the peak of 9 at k = 3.
    i128 start = s.start, step = s.step, n = static_cast<i128>(rows);
    auto total = [&](i128 k) { return k * start + step * (k * (k - 1) / 2); };
    i128 vertex = step == 0 ? 1 : -start / step;  // a constant sequence (scaled by 0) has no vertex
    for (i128 k : {i128{1}, n, vertex - 1, vertex, vertex + 1, vertex + 2}) {
        if (!fits(total(std::clamp(k, i128{1}, n)))) return std::nullopt;
    }
    return Value::integer(static_cast<int64_t>(total(n)));
}

enum class Step { Add, Subtract, Multiply };

// Each operator is checked for int64 overflow; an overflow makes the whole fold give up.
std::optional<int64_t> int_step(Step step, int64_t acc, int64_t x) {
    int64_t out = 0;
    bool overflow = step == Step::Add        ? __builtin_add_overflow(acc, x, &out)
                  : step == Step::Subtract ? __builtin_sub_overflow(acc, x, &out)
                                             : __builtin_mul_overflow(acc, x, &out);
    if (overflow) return std::nullopt;
    return out;
}

// The 64-bit road first, as in the kernels; the 96-bit one when it is left.
std::optional<Decimal> decimal_step(Step step, const Decimal& acc, const Decimal& x) {
    Decimal next;
    if (step == Step::Multiply ? decimal_mul64(acc, x, next) : decimal_add64(acc, x, step == Step::Subtract, next))
        return next;
    // When the 64-bit form declines, the 96-bit operation decides, and its failure fails the fold.
    auto r = step == Step::Add ? decimal_add(acc, x) : step == Step::Subtract ? decimal_sub(acc, x) : decimal_mul(acc, x);
    if (!r) return std::nullopt;
    return *r;
}

// `operand` points into the body node, which must outlive the terms.
struct FoldTerm {
    Step step;
    const Node* operand;
};

// The operators and right operands of [acc] OP e1 OP e2 ..., in the order
// they apply; nullopt for any other body.
std::optional<std::vector<FoldTerm>> accumulating_terms(const Node& body, const Environment& env) {
    // The body must be a binary chain whose leftmost operand is [acc], in any case.
    if (!body.is<BinaryOp>()) return std::nullopt;
    LeftSpine spine(body);
    const Node& first = spine.leftmost();
    if (!first.is<ColumnRef>() || ascii_lower(first.as<ColumnRef>().name) != "acc") return std::nullopt;
    std::vector<FoldTerm> terms;
    for (size_t i = 0; i < spine.size(); ++i) {
        const auto& op = spine.applied(i).as<BinaryOp>();
        if (op.op != "+" && op.op != "-" && op.op != "*") return std::nullopt;
        // Each right operand must be pure, which excludes [acc]. For example, `[acc] + [x] * 2`
        // yields one term: Add with operand `[x] * 2`.
        if (!is_pure_row_expression(*op.right, env)) return std::nullopt;
        const Step step = op.op == "+" ? Step::Add : op.op == "-" ? Step::Subtract : Step::Multiply;
        terms.push_back({step, op.right.get()});
    }
    return terms;
}

// `operands` holds each term's operand for every row of a window.
std::optional<Value> typed_fold(const Value& init, const std::vector<FoldTerm>& terms,
                                std::vector<VectorPtr>& operands, size_t rows) {
    for (auto& operand : operands) {
        operand->materialise();
        if (operand->lane != Lane::Int && operand->lane != Lane::Decimal) return std::nullopt;
    }
    // Init 1 with `[acc] * 2 + [x]` over x = 3, 4 gives row 0: 1 * 2 + 3 = 5, then row 1: 5 * 2 +
    // 4 = 14.
    if (init.is_int()) {
        // An int accumulator meeting a decimal would change type, which the checker refuses.
        for (const auto& operand : operands)
            if (operand->lane != Lane::Int) return std::nullopt;
        int64_t acc = init.int_value();
        for (size_t r = 0; r < rows; ++r) {
            for (size_t t = 0; t < terms.size(); ++t) {
                auto next = int_step(terms[t].step, acc, operands[t]->ints[r * operands[t]->stride()]);
                if (!next) return std::nullopt;
                acc = *next;
            }
        }
        return Value::integer(acc);
    }
    if (!init.is_decimal()) return std::nullopt;
    std::vector<TypedVector> widened(operands.size());
    std::vector<const Decimal*> rows_of(operands.size());
    // Int operands are widened into `widened`, which must outlive `rows_of` because its pointers
    // may point into it.
    for (size_t t = 0; t < operands.size(); ++t) rows_of[t] = as_decimals(*operands[t], widened[t]).decimals.data();
    // Sums and differences only: on a 64-bit total while it holds.
    const bool additive =
        std::none_of(terms.begin(), terms.end(), [](const FoldTerm& term) { return term.step == Step::Multiply; });
    Decimal acc = init.decimal_value();
    std::optional<DecimalTotal64> running;
    for (size_t r = 0; r < rows; ++r) {
        for (size_t t = 0; t < terms.size(); ++t) {
            const Decimal& x = rows_of[t][r * operands[t]->stride()];
            const Step step = terms[t].step;
            // The running 64-bit total starts from the current acc and absorbs additions until one
            // does not fit. Then acc takes its value and that step is redone through decimal_step.
            if (additive && !running) running = DecimalTotal64::of(acc);
            if (running) {
                if (running->add(x, step == Step::Subtract)) continue;
                acc = running->value();
            }
            auto next = decimal_step(step, acc, x);
            if (!next) return std::nullopt;
            acc = *next;
            // After a general step the running total is dropped, so the next additive step
            // restarts it from the new acc.
            running.reset();
        }
    }
    return Value::decimal(running ? running->value() : acc);
}

}  // namespace

std::optional<Value> typed_sum(const TypedVector& values) {
    // A constant or empty vector is left to the element road.
    if (values.constant || values.rows == 0) return std::nullopt;
    if (values.sequence) return sequence_sum(*values.sequence, values.rows);
    if (values.lane == Lane::Int) {
        int64_t total = 0;
        bool overflow = false;
        // The overflow flag accumulates, so a total that wrapped at any point is discarded.
        for (int64_t x : values.ints) overflow |= __builtin_add_overflow(total, x, &total);
        if (overflow) return std::nullopt;
        return Value::integer(total);
    }
    if (values.lane == Lane::Decimal) {
        if (auto exact = decimal_exact_sum(values.decimals)) return Value::decimal(*exact);
        Decimal total;
        for (const Decimal& d : values.decimals) {
            if (decimal_add_fast(total, d)) continue;
            auto next = decimal_add(total, d);
            if (!next) return std::nullopt;
            total = *next;
        }
        return Value::decimal(total);
    }
    return std::nullopt;
}


bool is_accumulating_body(const Node& body, const Environment& env) {
    return accumulating_terms(body, env).has_value();
}

std::optional<Value> fold_rows(RowColumns& columns, const Value& init, const Node& body, const Environment& env,
                               BulkAttempt& attempt) {
    auto terms = accumulating_terms(body, env);
    // The whole fold is charged before any window runs. For example, 10000 rows with a body of 4
    // steps charges 40000; those rows run as four windows of 2048 and one of 1808, and acc carries
    // across them.
    if (!terms || !attempt.charge_steps(columns.rows() * row_steps(body))) return std::nullopt;
    Value acc = init;
    for (size_t offset = 0; offset < columns.rows(); offset += WINDOW_ROWS) {
        columns.set_window(offset, std::min(WINDOW_ROWS, columns.rows() - offset));
        std::vector<VectorPtr> operands;
        for (const FoldTerm& term : *terms) {
            // A term that fails on any row of the window abandons the whole fold.
            auto operand = run_row_expression(*term.operand, env, columns);
            if (!operand) return std::nullopt;
            operands.push_back(std::move(*operand));
        }
        auto folded = typed_fold(acc, *terms, operands, columns.window_rows());
        if (!folded) return std::nullopt;
        acc = std::move(*folded);
    }
    return acc;
}

}  // namespace zerith
