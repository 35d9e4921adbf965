#include "engine/evaluator/straight_line.h"

#include <algorithm>
#include <utility>

#include "engine/error/work_meter.h"
#include "engine/evaluator/evaluator.h"

namespace zerith {

namespace {

// Each step's result is built in its own register by the rule's return,
// with no move, and read in place by the steps after it.
struct Registers {
    union {
        Result<Value> results[StraightLine::MAX_STEPS];
    };
    size_t live = 0;

    Registers() {}
    ~Registers() {
        for (size_t i = 0; i < live; ++i) results[i].~Result<Value>();
    }
};

}  // namespace

struct StraightLine::Lowering {
    std::span<const std::string_view> names;
    std::span<const uint32_t> kinds;
    StraightLine out;

    // An operand and the kind it is known to have before a run (0 for a
    // step's result, which the run checks).
    struct Lowered {
        Operand operand;
        uint32_t kind;
    };

    // `spine`: the node is the left operand of a binary operator, which the
    // tree walk folds in a loop without charging a step for it.
    std::optional<Lowered> lower(const Node& node, size_t depth, bool spine) {
        if (depth > MAX_STEPS) return std::nullopt;
        if (!(spine && node.is<BinaryOp>())) ++out.charged_;
        if (const auto* literal = std::get_if<Literal>(&node.data)) {
            const uint32_t kind = flat_kind(literal->value);
            if (!kind) return std::nullopt;
            out.constants_.push_back(literal->value);
            return Lowered{{CONSTANT, static_cast<uint16_t>(out.constants_.size() - 1)}, kind};
        }
        if (const auto* id = std::get_if<Identifier>(&node.data)) {
            // An operand's index is 16 bits wide.
            for (size_t i = 0; i < std::min<size_t>(names.size(), UINT16_MAX + 1); ++i)
                if (names[i] == id->name && kinds[i]) return Lowered{{INPUT, static_cast<uint16_t>(i)}, kinds[i]};
            return std::nullopt;
        }
        if (const auto* unary = std::get_if<UnaryOp>(&node.data)) {
            const OperatorRule* rule = unary->rule.get();
            if (!rule || !rule->unary) return std::nullopt;
            auto operand = lower(*unary->operand, depth + 1, false);
            if (!operand || !fits(*operand, rule->left_kind)) return std::nullopt;
            return step(*rule, operand->operand, operand->operand, node.position);
        }
        if (const auto* binary = std::get_if<BinaryOp>(&node.data)) {
            const OperatorRule* rule = binary->rule.get();
            // "=" and "<>" keep the "=" rule and negate its answer: the tree walk's.
            if (!rule || !rule->binary || is_equality(binary->op)) return std::nullopt;
            auto left = lower(*binary->left, depth + 1, true);
            if (!left || !fits(*left, rule->left_kind)) return std::nullopt;
            auto right = lower(*binary->right, depth + 1, false);
            if (!right || !fits(*right, rule->right_kind)) return std::nullopt;
            return step(*rule, left->operand, right->operand, node.position);
        }
        return std::nullopt;
    }

    static bool fits(const Lowered& operand, uint32_t kind) { return !operand.kind || operand.kind == kind; }

    std::optional<Lowered> step(const OperatorRule& rule, Operand left, Operand right, uint64_t position) {
        if (out.steps_.size() == MAX_STEPS) return std::nullopt;
        out.steps_.push_back(Step{rule, left, right, position});
        return Lowered{{REGISTER, static_cast<uint16_t>(out.steps_.size() - 1)}, 0};
    }
};

std::optional<StraightLine> StraightLine::lower(const Node& root, std::span<const std::string_view> names,
                                                std::span<const uint32_t> kinds) {
    Lowering lowering{names, kinds, {}};
    auto result = lowering.lower(root, 0, false);
    if (!result) return std::nullopt;
    lowering.out.result_ = result->operand;
    return std::move(lowering.out);
}

// Inlined into each `run`, so reading an input is one load, not a call.
template <class Input>
[[gnu::always_inline]] inline std::optional<Result<Value>> StraightLine::run_over(const Input& input) const {
    // The whole run is charged at once, so it may only run where the tree
    // walk would meet no budget, poll or stop on the way.
    detail::WorkMeter& meter = detail::this_thread();
    if (meter.steps + charged_ >= meter.next_check) return std::nullopt;
    meter.steps += charged_;
    Registers registers;
    auto read = [&](Operand operand) -> const Value& {
        if (operand.space == REGISTER) return *registers.results[operand.index];
        return operand.space == INPUT ? input(operand.index) : constants_[operand.index];
    };
    for (const Step& step : steps_) {
        const Value& left = read(step.left);
        const Value& right = read(step.right);
        const bool fits = (step.left.space != REGISTER || flat_kind(left) == step.rule.left_kind) &&
                          (!step.rule.binary || step.right.space != REGISTER || flat_kind(right) == step.rule.right_kind);
        if (!fits) {
            meter.steps -= charged_;
            return std::nullopt;
        }
        Result<Value>& result = *new (&registers.results[registers.live])
            Result<Value>(step.rule.binary ? step.rule.apply(left, right) : step.rule.unary(left));
        ++registers.live;
        if (!result) return Result<Value>(std::unexpected(at_position(std::move(result).error(), step.position)));
    }
    if (result_.space == REGISTER) return std::move(registers.results[result_.index]);
    return Result<Value>(read(result_));
}

std::optional<Result<Value>> StraightLine::run(std::span<const Value> inputs) const {
    return run_over([inputs](size_t i) -> const Value& { return inputs[i]; });
}

std::optional<Result<Value>> StraightLine::run(const VariableFrame& frame) const {
    return run_over([&frame](size_t i) -> const Value& { return frame.begin()[i].second; });
}

std::atomic<bool> detail::straight_line_on{true};

void set_straight_line_enabled(bool on) { detail::straight_line_on.store(on, std::memory_order_relaxed); }

}  // namespace zerith
