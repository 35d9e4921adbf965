// lookup: adds to a table the values a reference table holds under the same
// key, matching keys by their result text as a spreadsheet lookup does.
#include <algorithm>

#include "engine/formatting/format_result.h"
#include "engine/functions/helpers.h"
#include "engine/functions/table_verb_support.h"
#include "engine/functions/text_index.h"

namespace zerith {

namespace {

// The column's index in a table type, or an error naming which table (`which`) lacks it.
Result<size_t> column_of(const Call& call, const Type& table, const std::string& name, std::string_view which) {
    if (auto index = find_column(table, name)) return *index;
    return std::unexpected(fail(call, "lookup(): " + quote_name(name) + " is not a column of the " +
                                          std::string(which) + "."));
}

// The policy as written: DuplicateKeys::Error or DuplicateKeys::Collect.
std::optional<bool> collects(const Node& policy) {
    // Only a member access written directly on the identifier DuplicateKeys counts; any other
    // expression yields nullopt, even one that would evaluate to a policy. Error gives false and
    // Collect gives true.
    if (!policy.is<Cast>()) return std::nullopt;
    const auto& member = policy.as<Cast>();
    if (!member.value->is<Identifier>() || member.value->as<Identifier>().name != "DuplicateKeys")
        return std::nullopt;
    if (member.written_target == "Error") return false;
    if (member.written_target == "Collect") return true;
    return std::nullopt;
}

// Under Collect each row receives an array of every matching value, so the new column's type is an
// array of the value type.
Type looked_up_type(const Type& value_type, bool collect) {
    return collect ? Type::of("array", value_type) : value_type;
}

// The three column names must be literal texts, and the two key columns must have exactly the same
// type. The value column's label becomes the new column's name, so orders(sku) looked up against
// prices(sku, price) gives (sku, price), and a clash with an existing column fails.
Result<Type> lookup_result(const std::vector<Type>& args, const Call& call) {
    if (!is_table_type(args[0]) || !is_table_type(args[2])) return std::unexpected(not_a_table(call));
    TRY(std::string key, literal_text(call, 1, "key column (second argument)"));
    TRY(std::string reference_key, literal_text(call, 3, "reference key column (fourth argument)"));
    TRY(std::string value, literal_text(call, 4, "value column (fifth argument)"));
    TRY(size_t key_index, column_of(call, args[0], key, "first table"));
    TRY(size_t reference_key_index, column_of(call, args[2], reference_key, "reference table"));
    TRY(size_t value_index, column_of(call, args[2], value, "reference table"));
    const Type& key_type = args[0].arg_list()[key_index].type;
    const Type& reference_key_type = args[2].arg_list()[reference_key_index].type;
    if (!(key_type == reference_key_type))
        return std::unexpected(fail(call, "lookup(): the key columns must be the same type (" + quote_name(key) +
                                              " is " + as_str(key_type) + ", " + quote_name(reference_key) + " is " +
                                              as_str(reference_key_type) + ")."));
    const TypeArg& value_column = args[2].arg_list()[value_index];
    // A value column with no label gives an empty name here.
    std::string stored = value_column.label.value_or("");
    if (find_column(args[0], stored))
        return std::unexpected(
            fail(call, "lookup(): the first table already has a column " + quote_name(stored) + "."));
    bool collect = false;
    if (args.size() == 6) {
        auto policy = collects(*call.args[5]);
        if (!policy)
            return std::unexpected(fail(call, "lookup()'s sixth argument must be a literal 'DuplicateKeys::Error' or "
                                              "'DuplicateKeys::Collect'."));
        collect = *policy;
    }
    std::vector<TypeArg> columns = args[0].arg_list();
    columns.push_back({stored, looked_up_type(value_column.type, collect)});
    return table_type(std::move(columns));
}

Result<bool> collect_policy(const std::vector<Value>& args) {
    // The run-time policy: with five arguments it is Error (false). A sixth argument must be a
    // DuplicateKeys enum value, and every variant other than Collect is treated as Error.
    if (args.size() < 6) return false;
    const auto* policy = std::get_if<std::shared_ptr<const EnumValue>>(&args[5]);
    if (!policy || (*policy)->enum_name != "DuplicateKeys")
        return fail_with("lookup()'s sixth argument must be 'DuplicateKeys::Error' or 'DuplicateKeys::Collect'.");
    return (*policy)->variant == "Collect";
}

// The key text of every row: a text cell is its own key text, so a text
// column is read in place; other cells are formatted once each.
class KeyTexts {
public:
    // Holds a reference to the column, so it must not outlive it; formatted_ stays empty when the
    // column is text.
    explicit KeyTexts(const Cells& cells) : cells_(cells), in_place_(cells.lane() == CellLane::Text) {
        if (in_place_) return;
        formatted_.reserve(cells.size());
        for (size_t row = 0; row < cells.size(); ++row) formatted_.push_back(format_result(cells.at(row)));
    }
    // The view points into the column or into formatted_, and stays valid only while this object
    // and its column live.
    std::string_view operator[](size_t row) const { return in_place_ ? cells_.text(row) : formatted_[row]; }

private:
    const Cells& cells_;
    bool in_place_;
    std::vector<std::string> formatted_;
};

// The reference rows of each distinct key text (numbered by the index, whose
// texts stay owned by the reference's KeyTexts).
struct ReferenceIndex {
    TextIndex numbers;
    std::vector<std::vector<size_t>> rows;
};

// Under the Error policy the first key met twice, in reference row order, is reported.
Result<ReferenceIndex> index_reference(const KeyTexts& keys, size_t rows, const std::string& key_name, bool collect) {
    ReferenceIndex index;
    for (size_t r = 0; r < rows; ++r) {
        std::string_view text = keys[r];
        // insert returns the existing number for a text already seen, or the next free number
        // (rows.size()) with fresh set, which is when a slot is added. For keys A, B, A: A gets 0,
        // B gets 1, and the third row joins 0, giving rows {{0, 2}, {1}}.
        auto [number, fresh] = index.numbers.insert(text, static_cast<uint32_t>(index.rows.size()));
        if (fresh) index.rows.emplace_back();
        std::vector<size_t>& found = index.rows[number];
        found.push_back(r);
        // Under Error the second row with a key fails at once, before any later row is indexed.
        if (!collect && found.size() > 1)
            return fail_with("lookup(): the reference table has more than one row with " + quote_name(key_name) +
                             " = " + std::string(text) + ".");
    }
    return index;
}

std::string missing_keys_message(std::vector<std::string> missing) {
    // Sorting and unique drop repeated keys, so the count is of distinct keys. With seven distinct
    // keys missing, the message lists the first five in sorted order and ends with ", …".
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    constexpr size_t SHOWN = 5;
    std::string listed;
    for (size_t i = 0; i < missing.size() && i < SHOWN; ++i) listed += (i == 0 ? "" : ", ") + missing[i];
    return "lookup(): " + std::to_string(missing.size()) + (missing.size() == 1 ? " key" : " keys") +
           " not found in the reference table: " + listed + (missing.size() > SHOWN ? ", …" : "");
}

Result<Value> lookup_impl(std::vector<Value>& args) {
    // The reference is indexed before the first table is read, so a duplicate key is reported
    // ahead of any missing key. Column names were checked by lookup_result, which is why the
    // vouched helpers are used here.
    TRY(auto table, table_of(args[0], "lookup()"));
    TRY(auto reference, table_of(args[2], "lookup()'s reference"));
    TRY(bool collect, collect_policy(args));
    const std::string& reference_key = vouched_text(args[3]);
    size_t key_index = vouched_column(*table, vouched_text(args[1]));
    size_t reference_key_index = vouched_column(*reference, reference_key);
    size_t value_index = vouched_column(*reference, vouched_text(args[4]));
    const auto& [value_name, value_type] = reference->schema[value_index];
    const Cells& reference_values = *reference->columns[value_index];
    const KeyTexts reference_keys(*reference->columns[reference_key_index]);
    TRY(ReferenceIndex index, index_reference(reference_keys, reference->row_count(), reference_key, collect));
    const KeyTexts keys(*table->columns[key_index]);
    // The one reference row of each row (taken lane by lane), or all of them.
    std::vector<size_t> picked;
    // Under Collect picked stays unused, so nothing is reserved for it.
    picked.reserve(collect ? 0 : table->row_count());
    std::vector<Value> collected;
    std::vector<std::string> missing;
    for (size_t row = 0; row < table->row_count(); ++row) {
        const uint32_t* number = index.numbers.find(keys[row]);
        // A missing key does not stop the loop; every row is checked so that all missing keys are
        // reported together.
        if (!number) {
            missing.emplace_back(keys[row]);
        } else if (collect) {
            std::vector<Value> all;
            for (size_t r : index.rows[*number]) all.push_back(reference_values.at(r));
            TRY(Array array, Array::make(std::move(all), value_type));
            collected.push_back(make_value(std::move(array)));
        } else {
            // Under Error a key's list holds exactly one row, so front() is that row.
            picked.push_back(index.rows[*number].front());
        }
    }
    // Any missing key fails the whole call; no partial table is returned.
    if (!missing.empty()) return fail_with(missing_keys_message(std::move(missing)));
    auto schema = table->schema;
    auto columns = table->columns;
    schema.emplace_back(value_name, looked_up_type(value_type, collect));
    // take(picked) builds the new column from the chosen reference rows, in the first table's row
    // order.
    columns.push_back(collect ? Cells::of(std::move(collected)) : reference_values.take(picked));
    return table_value(std::move(schema), std::move(columns));
}

}  // namespace

void register_lookup(SpecMap& table) {
    register_entries(table, "Tables", {
        {"lookup", 5, 6, lookup_result, lookup_impl,
         {"lookup(t: table, key: text, ref: table, ref_key: text, value: text, policy?: DuplicateKeys) -> table",
          "t with one more column: the `value` of the row of `ref` whose `ref_key` equals the row's `key`.",
          "let orders = table(column(\"sku\", \"B\", \"A\")); let prices = table(column(\"sku\", \"A\", \"B\"), column(\"price\", $2, $3)); lookup(orders, \"sku\", prices, \"sku\", \"price\")",
          "╭─────┬───────╮\n│ sku │ price │\n├─────┼───────┤\n│ B   │ $3.00 │\n│ A   │ $2.00 │\n╰─────┴───────╯"}},
    });
}

}  // namespace zerith
