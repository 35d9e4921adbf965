// The registered operator rules, keyed by operator text and plain type
// keywords. Texts are interned to small ids at registration, so a lookup is
// a few short comparisons and one index into a dense table: no type text is
// formatted and no key is hashed per operation.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/operators/operator_registry.h"

namespace zerith {

using ComputedCategory = std::function<std::string(std::string_view left, std::string_view right)>;
// A fixed result keyword, or one computed from the two operand type texts.
using ResultCategory = std::variant<std::string, ComputedCategory>;

// "int" when both operands are exactly "int", otherwise "decimal".
std::string numeric_result(std::string_view left, std::string_view right);

struct RuleTable {
    static constexpr size_t MAX_OPS = 16;
    static constexpr size_t MAX_KEYWORDS = 32;

    std::vector<std::string> ops;
    std::vector<std::string> keywords;
    // Slot 0 of each list is the empty marker the dense indexes point to on a miss.
    std::vector<ResolvedBinary> binary_rules{ResolvedBinary{}};
    std::vector<ResolvedUnary> unary_rules{ResolvedUnary{}};
    std::array<uint16_t, MAX_OPS * MAX_KEYWORDS * MAX_KEYWORDS> binary_index{};
    std::array<uint16_t, MAX_OPS * MAX_KEYWORDS> unary_index{};
};

// "number" stands for int then decimal; any other group is itself.
std::vector<std::string> spread(std::string_view group);

// Registers every (left, right) pair of the two groups; a commutative rule also
// answers the mirrored key, calling `func` with its operands swapped back.
void register_binary(RuleTable& table, std::string_view op, std::string_view left_group,
                     std::string_view right_group, const ResultCategory& result, BinaryRule func, bool commutative);
void register_unary(RuleTable& table, std::string_view op, std::string_view operand, std::string_view result,
                    UnaryRule func);

// One of "=", "<>", "<", "<=", ">", ">=" over two values of one registered type.
BinaryRule make_comparator(std::string_view op);

// Fills the table with the whole operator vocabulary, in registration order.
void initialize_registry(RuleTable& table);

// The table, built once per process on first use and read-only afterwards.
const RuleTable& rule_table();

// Direct hits only: plain keyword types, no lifting.
const ResolvedBinary* find_binary(const RuleTable& table, std::string_view op, const Type& left, const Type& right);
const ResolvedUnary* find_unary(const RuleTable& table, std::string_view op, const Type& operand);

}  // namespace zerith
