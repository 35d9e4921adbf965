/*
 * Provides helpers the built-in families share. `compare_values` turns a same-alternative pair
 * into a `Comparison` through three-way comparison, and `fields_match` checks two schemas column
 * by column. `register_entries` turns each entry into an eager or lazy spec stamped with its
 * family. The rest unpack aggregate arguments and join simple types.
 */
#include "engine/functions/helpers.h"

#include <algorithm>

#include "platform/ascii_case.h"

namespace zerith {

namespace {

// An unordered `partial_ordering` (none of less, greater or equal) maps to NotComparable.
Comparison from_ordering(std::partial_ordering c) {
    if (c < 0) return Comparison::Less;
    if (c > 0) return Comparison::Greater;
    if (c == 0) return Comparison::Equal;
    return Comparison::NotComparable;
}

template <class T>
Comparison order_of(const T& a, const T& b) { return from_ordering(a <=> b); }

// Two ints compare exactly. A mixed pair is compared as decimals, so int 2 and decimal 2.0 are
// Equal.
Comparison compare_numbers(const Number& a, const Number& b) {
    if (std::holds_alternative<int64_t>(a) && std::holds_alternative<int64_t>(b))
        return order_of(std::get<int64_t>(a), std::get<int64_t>(b));
    return from_ordering(decimal_compare(number_to_decimal(a), number_to_decimal(b)));
}

// Compares type parameters, such as a column's element type. A parameterized type never matches a
// flat one.
bool same_type_args(const Type& a, const Type& b) {
    if (a.has_args() != b.has_args()) return false;
    return a.arg_list() == b.arg_list();
}

}  // namespace

Comparison compare_values(const Value& a, const Value& b) {
    // Values holding different variant alternatives are never comparable. Quantities compare by
    // amount alone; their units play no part here.
    if (a.index() != b.index()) return Comparison::NotComparable;
    switch (a.kind()) {
        case ValueKind::Number: return compare_numbers(a.as<Number>(), b.as<Number>());
        // `compare` returns a signed int, which is ordered against 0.
        case ValueKind::Text: return order_of(a.as<std::string>().compare(b.as<std::string>()), 0);
        case ValueKind::Date: return order_of(a.as<Date>(), b.as<Date>());
        case ValueKind::DateTime: return order_of(a.as<DateTime>(), b.as<DateTime>());
        case ValueKind::Time: return order_of(a.as<Time>(), b.as<Time>());
        case ValueKind::Quantity:
            return from_ordering(decimal_compare(a.as<Quantity>().amount, b.as<Quantity>().amount));
        default: return Comparison::NotComparable;
    }
}

bool fields_match(const Type& table, const std::vector<TypeArg>& columns) {
    if (!table.has_args()) return false;
    const auto& args = table.arg_list();
    if (args.size() != columns.size()) return false;
    for (size_t i = 0; i < args.size(); ++i) {
        // An absent label counts as empty, and labels compare lowercased, so "Qty" matches "qty".
        if (ascii_lower(args[i].label.value_or("")) != ascii_lower(columns[i].label.value_or(""))) return false;
        if (args[i].type.name != columns[i].type.name) return false;
        if (!same_type_args(args[i].type, columns[i].type)) return false;
    }
    return true;
}

void register_entries(SpecMap& table, std::string_view family, std::vector<BuiltinEntry> entries) {
    // Stamps the family onto each doc. A later entry with the same name replaces an earlier one in
    // the table.
    for (auto& entry : entries) {
        std::string name(entry.name);
        entry.doc.family = family;
        if (auto* eager = std::get_if<EagerImpl>(&entry.impl))
            table[name] = new_eager(name, entry.min_args, entry.max_args, std::move(entry.result_type),
                                    std::move(*eager), entry.doc);
        else
            table[name] = new_lazy(name, entry.min_args, entry.max_args, std::move(entry.result_type),
                                   std::move(std::get<LazyImpl>(entry.impl)), std::nullopt, entry.doc);
    }
}

std::unexpected<ExpressionError> too_large() { return fail_with(std::string(DECIMAL_OVERFLOW)); }

Result<Value> int_from_whole(const Decimal& whole) {
    auto n = decimal_to_int64(whole);
    if (!n) return too_large();
    return Value::integer(*n);
}

// Returns a reference into either the single argument's elements or `args` itself, so `args` must
// stay alive while it is used.
const std::vector<Value>& aggregate_sequence(const std::vector<Value>& args) {
    if (args.size() == 1) {
        if (const auto* array = std::get_if<std::shared_ptr<const Array>>(&args[0])) return (*array)->values();
        if (const auto* column = std::get_if<std::shared_ptr<const Column>>(&args[0])) return (*column)->values();
    }
    return args;
}

// `collection` is true only for a single array or column argument, whose element type becomes the
// sole entry.
AggregateTypes aggregate_types(const std::vector<Type>& args) {
    if (args.size() == 1 && (args[0].name == "array" || args[0].name == "column"))
        return {{args[0].element()}, true};
    return {args, false};
}

// An empty list gives int. For example, {int, decimal} gives decimal and {int, text} gives none.
std::optional<Type> number_join(const std::vector<Type>& types) {
    bool all_int = true;
    for (const auto& t : types) {
        std::string text = as_str(t);
        if (text == "decimal") all_int = false;
        else if (text != "int") return std::nullopt;
    }
    return Type::flat(all_int ? "int" : "decimal");
}

// Types are compared by their full text, so `column{int}` and `column{text}` do not share.
std::optional<Type> shared_type_among(const std::vector<Type>& types,
                                      std::initializer_list<std::string_view> allowed) {
    if (types.empty()) return std::nullopt;
    std::string first = as_str(types[0]);
    if (!one_of(first, allowed)) return std::nullopt;
    for (const auto& t : types)
        if (as_str(t) != first) return std::nullopt;
    return types[0];
}

bool one_of(std::string_view text, std::initializer_list<std::string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
}

}  // namespace zerith
