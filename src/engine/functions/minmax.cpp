/*
 * Registers min and max, and exports lane_extremes for finding per-part extremes over a column.
 * The type check treats a single array or column apart from a list of separate arguments. At run
 * time a single unboxed argument is scanned directly in its typed lane: chosen_rows builds a
 * three-way comparator for the lane and hands it to extreme_row or extreme_rows. Any other
 * arguments are boxed values compared with compare_values. On both roads min keeps the first of
 * equal values and max keeps the last.
 */
#include "engine/functions/minmax.h"

#include "engine/functions/helpers.h"

namespace zerith {

namespace {

Result<Type> ordered_result(const std::vector<Type>& args, const Call& call, std::string_view name) {
    std::string fn(name);
    auto [types, collection] = aggregate_types(args);
    // For a single collection, the element type is returned when it is listed. Separate arguments
    // first try number_join, which covers mixed ints and decimals, then one shared type. Durations
    // get their own message.
    if (collection) {
        if (one_of(as_str(types[0]), {"int", "decimal", "date", "datetime", "time", "text", "currency", "tonnage", "percent"}))
            return types[0];
        return std::unexpected(fail(call, fn + "() over a column requires a number, date, datetime, time, currency, "
                                               "tonnage, or percent column."));
    }
    if (auto joined = number_join(types)) return *joined;
    if (auto shared = shared_type_among(
            types, {"decimal", "date", "datetime", "time", "text", "currency", "tonnage", "percent"}))
        return *shared;
    for (const auto& t : types) {
        if (as_str(t) == "duration")
            return std::unexpected(fail(call, fn + "() does not compare calendar durations: they have no single "
                                                   "ordering (is 1mo more than 30d?)."));
    }
    return std::unexpected(fail(call, fn + "() arguments must all have the same type."));
}

Result<Type> min_result(const std::vector<Type>& args, const Call& call) { return ordered_result(args, call, "min"); }
Result<Type> max_result(const std::vector<Type>& args, const Call& call) { return ordered_result(args, call, "max"); }

// Whether row j replaces the chosen row i, `order` being i <=> j: min keeps
// the first of equal values, max the last.
bool replaces(int order, bool want_max) {
    // Trace: when the values are equal (order 0), max replaces the chosen row and min does not,
    // which is how the tie rule arises. When the chosen value is greater (order > 0), min replaces
    // it.
    const bool chosen_greater = order > 0;
    return want_max ? !chosen_greater : chosen_greater;
}

// The row whose cell is least (or greatest) by `compare(i, j)`.
template <class Compare>
size_t extreme_row(size_t rows, bool want_max, Compare compare) {
    // Starts from row 0 and compares each later row with the current choice; callers pass at least
    // one row.
    size_t chosen = 0;
    for (size_t i = 1; i < rows; ++i)
        if (replaces(compare(chosen, i), want_max)) chosen = i;
    return chosen;
}

// The same for each part at once, every part's rows met in row order.
template <class Compare>
std::vector<size_t> extreme_rows(size_t rows, std::span<const uint32_t> part_of, size_t parts, bool want_max,
                                 Compare compare) {
    constexpr size_t NONE = SIZE_MAX;
    std::vector<size_t> chosen(parts, NONE);
    for (size_t i = 0; i < rows; ++i) {
        size_t& part_chosen = chosen[part_of[i]];
        // The first row met in a part becomes that part's choice without a comparison; part_of[i]
        // must be below `parts`.
        if (part_chosen == NONE || replaces(compare(part_chosen, i), want_max)) part_chosen = i;
    }
    return chosen;
}

// choose(compare) with the three-way order of two rows of the lane; nullopt
// for lanes whose cells are compared boxed. Within a lane every cell has one
// type, so nothing needs widening.
template <class Choose>
std::optional<std::vector<size_t>> chosen_rows(const Cells& cells, Choose choose) {
    // Collapses a comparison to -1, 0 or 1, matching what replaces() tests.
    auto three_way = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    switch (cells.lane()) {
        case CellLane::Int:
            return choose([&](size_t i, size_t j) { return three_way(cells.ints()[i], cells.ints()[j]); });
        case CellLane::Date:
            return choose([&](size_t i, size_t j) { return three_way(cells.days()[i], cells.days()[j]); });
        // Text is ordered by string_view::compare, that is, by characters and not by locale.
        case CellLane::Text: return choose([&](size_t i, size_t j) { return cells.text(i).compare(cells.text(j)); });
        case CellLane::Decimal:
        case CellLane::Quantity:
            return choose([&](size_t i, size_t j) {
                auto order = decimal_compare(cells.decimals()[i], cells.decimals()[j]);
                // Only the sign of decimal_compare is kept.
                return order < 0 ? -1 : (order > 0 ? 1 : 0);
            });
        // Any other lane returns nullopt, so the caller falls back to boxed values.
        default: return std::nullopt;
    }
}

// An array or column held unboxed is compared lane by lane, without boxing a cell.
std::optional<Value> unboxed_extreme(const std::vector<Value>& args, bool want_max) {
    // Only a call with one argument held as unboxed cells takes this road. An empty collection
    // falls through, so the boxed road reports the empty-sequence error.
    const Cells* unboxed = args.size() == 1 ? unboxed_cells(args[0]) : nullptr;
    if (!unboxed || unboxed->size() == 0) return std::nullopt;
    auto row = chosen_rows(*unboxed, [&](auto compare) {
        return std::vector<size_t>{extreme_row(unboxed->size(), want_max, compare)};
    });
    if (!row) return std::nullopt;
    return unboxed->at(row->front());
}

// min keeps the first of equal values, max the last.
Result<Value> extreme(const std::vector<Value>& args, bool want_max) {
    if (auto unboxed = unboxed_extreme(args, want_max)) return std::move(*unboxed);
    const auto& values = aggregate_sequence(args);
    if (values.empty()) return fail_with("Cannot find min/max of empty sequence.");
    size_t chosen = 0;
    bool any_decimal = values[0].is_decimal();
    for (size_t i = 1; i < values.size(); ++i) {
        any_decimal = any_decimal || values[i].is_decimal();
        // The same tie rule as replaces(), using a boxed comparison.
        bool chosen_greater = compare_values(values[chosen], values[i]) == Comparison::Greater;
        if (want_max ? !chosen_greater : chosen_greater) chosen = i;
    }
    // When any value is decimal the result type is decimal, so a winning int is converted: max(2,
    // 1.5) gives 2 as a decimal.
    if (any_decimal && values[chosen].is_int()) return Value::decimal(Decimal::from_int(values[chosen].int_value()));
    return values[chosen];
}

Result<Value> min_impl(std::vector<Value>& args) { return extreme(args, false); }
Result<Value> max_impl(std::vector<Value>& args) { return extreme(args, true); }

}  // namespace

std::optional<std::vector<Value>> lane_extremes(const Cells& cells, std::span<const uint32_t> part_of, size_t parts,
                                                bool want_max) {
    // One value per part, in part-number order. The result is nullopt when the lane cannot be
    // compared unboxed, and the caller must then fall back to another road.
    auto rows = chosen_rows(cells, [&](auto compare) {
        return extreme_rows(cells.size(), part_of, parts, want_max, compare);
    });
    if (!rows) return std::nullopt;
    std::vector<Value> extremes;
    extremes.reserve(parts);
    for (size_t row : *rows) extremes.push_back(cells.at(row));
    return extremes;
}

void register_minmax(SpecMap& table) {
    register_entries(table, "Numbers", {
        {"min", 1, std::nullopt, min_result, min_impl,
         {"min(values: T...) -> T",
          "The smallest argument, or the smallest element of a single array or column.",
          "min(3, 1, 2)",
          "1  (int)"}},
        {"max", 1, std::nullopt, max_result, max_impl,
         {"max(values: T...) -> T",
          "The largest argument, or the largest element of a single array or column.",
          "max(array(2.5, 7.25))",
          "7.25  (decimal)"}},
    });
}

}  // namespace zerith
