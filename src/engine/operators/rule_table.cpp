/*
 * Builds and queries the dense operator table. Registration interns operator and keyword texts
 * into small ids, stores each rule once in a list, and writes the rule's position into a flat
 * index addressed by those ids. A lookup finds the same ids and reads the index, where 0 means no
 * rule. rule_table builds the single table on first use through initialize_registry, and after
 * that it is only read.
 */
#include "engine/operators/rule_table.h"

#include <stdexcept>

namespace zerith {

namespace {

// Marks a name with no id; no real index can reach this value.
constexpr size_t NOT_FOUND = SIZE_MAX;

// Every checked operator looks up three names here, so lengths and first
// letters rule out the other names before any text is compared.
size_t find_id(const std::vector<std::string>& names, std::string_view name) {
    // An empty name never matches. Comparing lengths first also keeps the first-letter check
    // within both strings.
    if (name.empty()) return NOT_FOUND;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& known = names[i];
        if (known.size() == name.size() && known[0] == name[0] && known == name) return i;
    }
    return NOT_FOUND;
}

size_t intern(std::vector<std::string>& names, std::string_view name, size_t capacity) {
    size_t id = find_id(names, name);
    if (id != NOT_FOUND) return id;
    // Ids must stay below the capacity because they address the fixed-size indexes. Going past it
    // throws as a registration error rather than returning a lookup miss.
    if (names.size() == capacity) throw std::logic_error("operator table capacity exceeded");
    names.emplace_back(name);
    return names.size() - 1;
}

// Only plain keywords are keys; "array{int}" or "int{}" never hit an entry.
size_t keyword_id(const RuleTable& table, const Type& type) {
    return type.has_args() ? NOT_FOUND : find_id(table.keywords, type.name);
}

// Row-major over op, left, right. For example, op 2, left 3, right 5 gives (2 * 32 + 3) * 32 + 5 =
// 2149, and the largest slot, 16383, is the last of the 16 * 32 * 32 entries.
size_t binary_slot(size_t op, size_t left, size_t right) {
    return (op * RuleTable::MAX_KEYWORDS + left) * RuleTable::MAX_KEYWORDS + right;
}

std::string category_keyword(const ResultCategory& result, std::string_view left, std::string_view right) {
    // The computed case receives the spread keywords, so numeric_result sees "int" or "decimal",
    // never "number".
    if (const auto* fixed = std::get_if<std::string>(&result)) return *fixed;
    return std::get<ComputedCategory>(result)(left, right);
}

void insert_binary(RuleTable& table, size_t op, std::string_view left, std::string_view right,
                   const ResultCategory& result, std::shared_ptr<const BinaryFunction> func, BinaryRule direct,
                   bool swapped) {
    size_t l = intern(table.keywords, left, RuleTable::MAX_KEYWORDS);
    size_t r = intern(table.keywords, right, RuleTable::MAX_KEYWORDS);
    ResolvedBinary rule{Type(category_keyword(result, left, right)), std::move(func), direct, swapped};
    uint16_t& slot = table.binary_index[binary_slot(op, l, r)];
    // A later rule for the same key replaces the earlier one in place and keeps its position.
    if (slot) {
        table.binary_rules[slot] = std::move(rule);
        return;
    }
    // The new position is never 0, since slot 0 already holds the empty marker.
    slot = static_cast<uint16_t>(table.binary_rules.size());
    table.binary_rules.push_back(std::move(rule));
}

}  // namespace

std::string numeric_result(std::string_view left, std::string_view right) {
    return left == "int" && right == "int" ? "int" : "decimal";
}

std::vector<std::string> spread(std::string_view group) {
    if (group == "number") return {"int", "decimal"};
    return {std::string(group)};
}

void register_binary(RuleTable& table, std::string_view op, std::string_view left_group,
                     std::string_view right_group, const ResultCategory& result, BinaryRule func, bool commutative) {
    size_t op_id = intern(table.ops, op, RuleTable::MAX_OPS);
    // Both wrappers are built once and shared by every pair the groups spread to.
    auto direct = std::make_shared<const BinaryFunction>(func);
    auto mirrored = std::make_shared<const BinaryFunction>(
        [func](const Value& left, const Value& right) { return func(right, left); });
    for (const std::string& left : spread(left_group)) {
        for (const std::string& right : spread(right_group)) {
            insert_binary(table, op_id, left, right, result, direct, func, false);
            // The mirrored entry still records func as direct but marks it swapped. When both keys
            // are equal it lands on the same slot and replaces the direct entry just written.
            if (commutative) insert_binary(table, op_id, right, left, result, mirrored, func, true);
        }
    }
}

void register_unary(RuleTable& table, std::string_view op, std::string_view operand, std::string_view result,
                    UnaryRule func) {
    size_t op_id = intern(table.ops, op, RuleTable::MAX_OPS);
    size_t id = intern(table.keywords, operand, RuleTable::MAX_KEYWORDS);
    // The rule keeps both the wrapped function and the raw pointer as direct.
    ResolvedUnary rule{Type(std::string(result)), std::make_shared<const UnaryFunction>(func), func};
    uint16_t& slot = table.unary_index[op_id * RuleTable::MAX_KEYWORDS + id];
    if (slot) {
        table.unary_rules[slot] = std::move(rule);
        return;
    }
    slot = static_cast<uint16_t>(table.unary_rules.size());
    table.unary_rules.push_back(std::move(rule));
}

const RuleTable& rule_table() {
    // A function-local static is initialized once, even when first calls run concurrently, so
    // every caller sees the finished table.
    static const RuleTable TABLE = [] {
        RuleTable table;
        initialize_registry(table);
        return table;
    }();
    return TABLE;
}

const ResolvedBinary* find_binary(const RuleTable& table, std::string_view op, const Type& left, const Type& right) {
    size_t op_id = find_id(table.ops, op);
    size_t l = keyword_id(table, left);
    size_t r = keyword_id(table, right);
    // An unknown operator or keyword, or a type with arguments, is a miss rather than an error.
    if (op_id == NOT_FOUND || l == NOT_FOUND || r == NOT_FOUND) return nullptr;
    uint16_t slot = table.binary_index[binary_slot(op_id, l, r)];
    return slot ? &table.binary_rules[slot] : nullptr;
}

const ResolvedUnary* find_unary(const RuleTable& table, std::string_view op, const Type& operand) {
    size_t op_id = find_id(table.ops, op);
    size_t id = keyword_id(table, operand);
    if (op_id == NOT_FOUND || id == NOT_FOUND) return nullptr;
    uint16_t slot = table.unary_index[op_id * RuleTable::MAX_KEYWORDS + id];
    return slot ? &table.unary_rules[slot] : nullptr;
}

}  // namespace zerith
