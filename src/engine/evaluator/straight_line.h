// A checked expression of operators over literals and variables of flat
// kinds, lowered once into a few steps over a register file: each step calls
// the rule the checker kept on its node, with no tree walk, no frame and no
// per-node meter look-up. The tree walk stays the reference; whatever this
// form does not cover, or a run it cannot finish the same way, goes there.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/parser/syntax_tree.h"
#include "engine/values/variable_frame.h"

namespace zerith {

class StraightLine {
public:
    // The longest form kept: a run's registers live on the stack.
    static constexpr size_t MAX_STEPS = 16;

    // `root` lowered against the variables `names` of flat kinds `kinds` (the
    // order a run passes their values in; 0 for a variable of another type);
    // none when the tree holds anything but operators with kept rules, flat
    // literals and variables of flat kinds.
    static std::optional<StraightLine> lower(const Node& root, std::span<const std::string_view> names,
                                             std::span<const uint32_t> kinds);

    // The value of the expression for `inputs` (of the kinds lowered for), with
    // the tree walk's errors and positions. None when the tree walk must run
    // instead, the meter as it was: the step budget or a poll falls within
    // this run, or an operand's kind is not the one its rule was kept for.
    std::optional<Result<Value>> run(std::span<const Value> inputs) const;
    // The same over the values of `frame`, read in its slots, in its order.
    std::optional<Result<Value>> run(const VariableFrame& frame) const;

private:
    enum Space : uint8_t { INPUT, CONSTANT, REGISTER };
    struct Operand {
        Space space = INPUT;
        uint16_t index = 0;
    };
    struct Step {
        OperatorRule rule;  // binary when `rule.binary`, else unary
        Operand left, right;
        uint64_t position;
    };

    struct Lowering;

    // `input(i)`: the i-th input's value.
    template <class Input>
    std::optional<Result<Value>> run_over(const Input& input) const;

    std::vector<Value> constants_;
    std::vector<Step> steps_;
    Operand result_;
    uint64_t charged_ = 0;  // the steps the tree walk would charge
};

// Whether callers take the straight-line roads. On by default; the tests turn
// it off to hold every road to the tree walk it replaces. Inline: every
// program call asks.
namespace detail {
extern std::atomic<bool> straight_line_on;
}  // namespace detail
inline bool straight_line_enabled() { return detail::straight_line_on.load(std::memory_order_relaxed); }
void set_straight_line_enabled(bool enabled);

}  // namespace zerith
