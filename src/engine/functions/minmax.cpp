#include "engine/functions/minmax.h"

#include "engine/functions/helpers.h"

namespace zerith {

namespace {

Result<Type> ordered_result(const std::vector<Type>& args, const Call& call, std::string_view name) {
    std::string fn(name);
    auto [types, collection] = aggregate_types(args);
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

// min keeps the first of equal values, max the last.
Result<Value> extreme(const std::vector<Value>& args, bool want_max) {
    const auto& values = aggregate_sequence(args);
    if (values.empty()) return fail_with("Cannot find min/max of empty sequence.");
    size_t chosen = 0;
    bool any_decimal = values[0].is_decimal();
    for (size_t i = 1; i < values.size(); ++i) {
        any_decimal = any_decimal || values[i].is_decimal();
        bool chosen_greater = compare_values(values[chosen], values[i]) == Comparison::Greater;
        if (want_max ? !chosen_greater : chosen_greater) chosen = i;
    }
    if (any_decimal && values[chosen].is_int()) return Value::decimal(Decimal::from_int(values[chosen].int_value()));
    return values[chosen];
}

Result<Value> min_impl(std::vector<Value>& args) { return extreme(args, false); }
Result<Value> max_impl(std::vector<Value>& args) { return extreme(args, true); }

}  // namespace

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
