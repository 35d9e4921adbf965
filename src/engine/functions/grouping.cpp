// groupby: one row per distinct key of a column, with a count or an aggregate
// of another column computed by the library's own sum, avg, min and max (of
// a lane in one pass where that gives the same).
#include <algorithm>
#include <unordered_map>

#include "engine/functions/aggregate.h"
#include "engine/functions/group_aggregates.h"
#include "engine/functions/helpers.h"
#include "engine/functions/table_verb_support.h"
#include "engine/functions/text_index.h"

namespace zerith {

namespace {

// One function's static rule: the column types it accepts, and the message given when the column's
// type is not among them.
struct AggregateRule {
    std::string_view function;
    std::initializer_list<std::string_view> column_types;
    std::string_view message;
};

// sum takes duration but avg does not, and min and max take calendar and text types but not
// complex. count has no rule because it is handled before any lookup.
const AggregateRule AGGREGATE_RULES[] = {
    {"sum", {"int", "decimal", "currency", "tonnage", "percent", "duration", "complex"},
     "sum() over a column requires a compatible type."},
    {"avg", {"int", "decimal", "currency", "tonnage", "percent", "complex"},
     "avg() over a column requires a numeric, quantity, or complex column."},
    {"min", {"int", "decimal", "date", "datetime", "time", "currency", "tonnage", "percent", "text"},
     "min() over a column requires a compatible type."},
    {"max", {"int", "decimal", "date", "datetime", "time", "currency", "tonnage", "percent", "text"},
     "max() over a column requires a compatible type."},
};

// nullptr means the name is none of the four rule functions, which `groupby_result` reports with
// the full list including count.
const AggregateRule* aggregate_rule(std::string_view function) {
    for (const auto& rule : AGGREGATE_RULES)
        if (rule.function == function) return &rule;
    return nullptr;
}

// The second result column's name and type, the same at check and run time.
TypeArg aggregate_column(const std::string& function, const std::string& written, const Type& column_type) {
    // count's column is always named "count" and typed int, whatever column was written.
    if (function == "count") return {"count", Type::flat("int")};
    // Only int and decimal averages turn into decimal. For example, avg over an int column "qty"
    // gives "avg_qty" typed decimal, and avg over a currency column keeps currency.
    bool averaged_number = function == "avg" && one_of(as_str(column_type), {"int", "decimal"});
    return {function + "_" + written, averaged_number ? Type::flat("decimal") : column_type};
}

// Check-time result type. The group, column and function arguments must be literal text.
Result<Type> groupby_result(const std::vector<Type>& args, const Call& call) {
    if (!is_table_type(args[0])) return std::unexpected(not_a_table(call));
    TRY(std::string group, literal_text(call, 1, "group column"));
    TRY(std::string aggregate, literal_text(call, 2, "aggregate column"));
    TRY(std::string function, literal_text(call, 3, "aggregate function"));
    const auto& columns = args[0].arg_list();
    auto group_index = find_column(args[0], group);
    if (!group_index) return std::unexpected(not_a_column(call, group));
    // count returns before the aggregate column is looked up, so it never requires that column to
    // exist; the same holds at run time.
    if (function == "count") return table_type({columns[*group_index], aggregate_column(function, aggregate, {})});
    const AggregateRule* rule = aggregate_rule(function);
    if (!rule)
        return std::unexpected(fail(call, "groupby()'s aggregate function must be one of [\"sum\", \"avg\", \"min\", "
                                          "\"max\", \"count\"]."));
    auto aggregate_index = find_column(args[0], aggregate);
    if (!aggregate_index) return std::unexpected(not_a_column(call, aggregate));
    const Type& column_type = columns[*aggregate_index].type;
    if (!one_of(as_str(column_type), rule->column_types))
        return std::unexpected(fail(call, std::string(rule->message)));
    return table_type({columns[*group_index], aggregate_column(function, aggregate, column_type)});
}

// The pointer refers into `value`, so the argument vector must outlive its use.
Result<const std::string*> text_argument(const Value& value, std::string_view message) {
    if (!value.is<std::string>()) return fail_with(std::string(message));
    return &value.as<std::string>();
}

Result<size_t> group_column_index(const Table& table, const std::string& name) {
    if (auto index = find_column(table, name)) return *index;
    return fail_with("groupby(): " + quote_name(name) + " is not a column.");
}

// Each row's group, keys in order of first appearance. Keys are equal
// structurally, so the int 1 and the decimal 1.0 are two groups.
struct Groups {
    std::vector<Value> keys;
    std::vector<uint32_t> of_row;
    std::vector<size_t> sizes;  // rows of each group

    // Rows are added in row order, so `of_row[r]` is row r's group. A new key's `add_group` must
    // come before its first `add_row`.
    void add_row(size_t group) {
        ++sizes[group];
        of_row.push_back(static_cast<uint32_t>(group));
    }
    // The group starts with no rows; the caller counts the key's first row with `add_row` right
    // after.
    size_t add_group(Value key) {
        keys.push_back(std::move(key));
        sizes.push_back(0);
        return keys.size() - 1;
    }
};

// Rows with the same hash are told apart by `==` against each candidate's key, which relies on
// equal values hashing alike.
Groups group_values(const std::vector<Value>& values) {
    Groups groups;
    groups.of_row.reserve(values.size());
    // Groups by key hash, so finding a row's group costs no scan of all groups.
    std::unordered_map<size_t, std::vector<size_t>> by_hash;
    for (size_t r = 0; r < values.size(); ++r) {
        std::vector<size_t>& candidates = by_hash[value_hash(values[r])];
        auto same = std::find_if(candidates.begin(), candidates.end(),
                                 [&](size_t g) { return groups.keys[g] == values[r]; });
        // For example, values [a, b, a] give keys [a, b], of_row [0, 1, 0] and sizes [2, 1].
        size_t g = same != candidates.end() ? *same : groups.add_group(values[r]);
        if (same == candidates.end()) candidates.push_back(g);
        groups.add_row(g);
    }
    return groups;
}

// Numbers of the keys of a fixed-width lane.
template <class Key>
struct LaneIndex {
    // Maps each lane key to its group number.
    std::unordered_map<Key, uint32_t> numbers;
    // `fresh` is the number a new key receives. An existing key keeps its number, and `added`
    // reports which case happened.
    std::pair<uint32_t, bool> insert(Key key, uint32_t fresh) {
        auto [found, added] = numbers.try_emplace(key, fresh);
        return {found->second, added};
    }
};

// The same over an unboxed lane, keyed by the cell itself: within a lane,
// equal cells are equal values.
template <class Index, class KeyOf>
Groups group_keys(const Cells& cells, KeyOf key_of) {
    Groups groups;
    groups.of_row.reserve(cells.size());
    Index index;
    for (size_t r = 0; r < cells.size(); ++r) {
        // The group number offered is the current key count, the index `add_group` will give. The
        // key is boxed from the cell only for each group's first row.
        auto [group, fresh] = index.insert(key_of(r), static_cast<uint32_t>(groups.keys.size()));
        if (fresh) groups.add_group(cells.at(r));
        groups.add_row(group);
    }
    return groups;
}

// Int, bool, date and text lanes are grouped by their raw cells. Every other lane is boxed and
// grouped through value hashing.
Groups group_rows(const Cells& cells) {
    switch (cells.lane()) {
        case CellLane::Int: return group_keys<LaneIndex<int64_t>>(cells, [&](size_t r) { return cells.ints()[r]; });
        case CellLane::Bool: return group_keys<LaneIndex<uint8_t>>(cells, [&](size_t r) { return cells.bools()[r]; });
        case CellLane::Date: return group_keys<LaneIndex<int32_t>>(cells, [&](size_t r) { return cells.days()[r]; });
        case CellLane::Text: return group_keys<TextIndex>(cells, [&](size_t r) { return cells.text(r); });
        default: return group_values(cells.values());
    }
}

// sum maps straight to `sum_values`. The other functions are looked up in the built-in table on
// each call, and a missing or non-eager entry counts as a broken invariant.
const EagerImpl& library_aggregate(const std::string& function) {
    static const EagerImpl sum = sum_values;
    if (function == "sum") return sum;
    auto found = builtin_functions()->find(function);
    if (found == builtin_functions()->end()) broken_invariant("no aggregate built-in " + function + "()");
    const auto* eager = std::get_if<std::shared_ptr<const EagerImpl>>(&found->second->implementation);
    if (!eager) broken_invariant("aggregate built-in " + function + "() is not eager");
    return **eager;
}

Result<std::vector<Value>> aggregate_groups(const Groups& groups, const std::string& function,
                                            const std::string& written, const Cells& values,
                                            const Type& column_type) {
    // Tries the one-pass lane aggregation first. Its errors propagate, and only an empty result
    // falls through to the per-group calls below.
    TRY(std::optional<std::vector<Value>> totals, group_aggregates(function, values, groups.of_row, groups.sizes));
    if (totals) return std::move(*totals);
    const EagerImpl& aggregate = library_aggregate(function);
    std::vector<Value> results;
    // `split` yields one part per group in group order. Each part becomes a column with the
    // written name and the column's type, and the library function runs on that single column, so
    // results and errors match calling it directly.
    for (CellsPtr& part : values.split(groups.of_row, groups.sizes)) {
        TRY(Column column, Column::make(written, std::move(part), column_type));
        std::vector<Value> call_args{make_value(std::move(column))};
        TRY(Value result, aggregate(call_args));
        results.push_back(std::move(result));
    }
    return results;
}

// Run-time counterpart of `groupby_result`. It checks that each argument is text and that the
// group column exists.
Result<Value> groupby_impl(std::vector<Value>& args) {
    TRY(auto table, table_of(args[0], "groupby()"));
    TRY(const std::string* group, text_argument(args[1], "groupby()'s group column must be text."));
    TRY(const std::string* aggregate, text_argument(args[2], "groupby()'s aggregate column must be text."));
    TRY(const std::string* function, text_argument(args[3], "groupby()'s aggregate function must be text."));
    TRY(size_t group_index, group_column_index(*table, *group));
    Groups groups = group_rows(*table->columns[group_index]);
    std::vector<Value> results;
    // Stays default for count, whose result column ignores it.
    Type column_type;
    if (*function == "count") {
        for (size_t size : groups.sizes) results.push_back(Value::integer(static_cast<int64_t>(size)));
    } else {
        TRY(size_t aggregate_index, group_column_index(*table, *aggregate));
        column_type = table->schema[aggregate_index].second;
        TRY(results,
            aggregate_groups(groups, *function, *aggregate, *table->columns[aggregate_index], column_type));
    }
    // Built by the same `aggregate_column` as at check time, so the produced table matches the
    // checked type.
    TypeArg second = aggregate_column(*function, *aggregate, column_type);
    // Keys come in first-appearance order, and `results[g]` belongs to `keys[g]`.
    return table_value({table->schema[group_index], {*second.label, second.type}},
                       {std::move(groups.keys), std::move(results)});
}

}  // namespace

void register_groupby(SpecMap& table) {
    // Takes exactly four arguments.
    register_entries(table, "Tables", {
        {"groupby", 4, 4, groupby_result, groupby_impl,
         {"groupby(t: table, group: text, column: text, function: text) -> table",
          "One row per distinct value of `group`, with the \"sum\", \"avg\", \"min\", \"max\" or \"count\" of `column`.",
          "let t = table(column(\"item\", \"bolts\", \"nuts\", \"bolts\"), column(\"qty\", 120, 45, 30)); groupby(t, \"item\", \"qty\", \"sum\")",
          "╭───────┬─────────╮\n│ item  │ sum_qty │\n├───────┼─────────┤\n│ bolts │     150 │\n│ nuts  │      45 │\n╰───────┴─────────╯"}},
    });
}

}  // namespace zerith
