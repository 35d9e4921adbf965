/*
 * Computes each group's sum, avg, min or max of a lane in one pass over the rows, with
 * `group_of[r]` naming the result slot row r feeds. `group_aggregates` sends min and max to
 * `lane_extremes` for any lane, int lanes to `int_results`, decimal and quantity lanes to
 * `decimal_results`, and returns an empty `Totals` for every other lane. An empty `Totals` inside
 * a successful `Result` means the fast path gave up, not that it failed. Real errors from
 * `mean_of` or `lane_value` still come back as errors.
 */
#include "engine/functions/group_aggregates.h"

#include "engine/functions/aggregate.h"
#include "engine/functions/minmax.h"
#include "platform/decimal64.h"

namespace zerith {

namespace {

using GroupOf = std::span<const uint32_t>;
using Totals = std::optional<std::vector<Value>>;

// Checked, as each group's own sum adds its rows; nullopt at an overflow.
std::optional<std::vector<int64_t>> int_sums(const std::vector<int64_t>& ints, GroupOf group_of, size_t groups) {
    // One zeroed total per group. Every `group_of[r]` must be below `groups`. For example, ints
    // {5, 7, 3} with group_of {0, 1, 0} give {8, 7}.
    std::vector<int64_t> totals(groups);
    for (size_t r = 0; r < ints.size(); ++r) {
        int64_t& total = totals[group_of[r]];
        // A single group's overflow abandons every group's total, so the caller redoes the whole
        // aggregation.
        if (__builtin_add_overflow(total, ints[r], &total)) return std::nullopt;
    }
    return totals;
}

// Needs no overflow check: each int64 term is below 2^63 in magnitude, so a 128-bit total holds
// far more rows than a vector can.
std::vector<__int128> int_wide_sums(const std::vector<int64_t>& ints, GroupOf group_of, size_t groups) {
    std::vector<__int128> totals(groups);
    for (size_t r = 0; r < ints.size(); ++r) totals[group_of[r]] += ints[r];
    return totals;
}

// A 64-bit running total per group fed its rows in row order: the first
// road of each group's own exact sum, so where every group stays on it the
// totals are what that sum gives.
std::optional<std::vector<DecimalTotal64>> decimal_sums(const DecimalStore& rows, GroupOf group_of, size_t groups) {
    // Stops at the first group whose 64-bit running total cannot take the next row.
    return rows.read_rows([&](size_t count, auto row) -> std::optional<std::vector<DecimalTotal64>> {
        std::vector<DecimalTotal64> totals(groups);
        for (size_t r = 0; r < count; ++r)
            if (!totals[group_of[r]].add(row(r), false)) return std::nullopt;
        return totals;
    });
}

Result<Totals> int_results(bool mean, const Cells& lane, GroupOf group_of, std::span<const size_t> sizes) {
    std::vector<Value> results;
    results.reserve(sizes.size());
    // The mean path works on 128-bit sums, so it never falls back on overflow. Each group's sum is
    // divided by that group's row count.
    if (mean) {
        const std::vector<__int128> sums = int_wide_sums(lane.ints(), group_of, sizes.size());
        for (size_t g = 0; g < sizes.size(); ++g) {
            TRY(Decimal average, mean_of(int_total_decimal(sums[g]), sizes[g]));
            TRY(Value result, lane_value(average, lane));
            results.push_back(std::move(result));
        }
        return results;
    }
    // A plain sum must fit int64 as its result, so an overflow returns empty and leaves the
    // overflow error to the caller's fallback.
    auto sums = int_sums(lane.ints(), group_of, sizes.size());
    if (!sums) return Totals{};
    for (int64_t sum : *sums) results.push_back(Value::integer(sum));
    return results;
}

Result<Totals> decimal_results(bool mean, const Cells& lane, GroupOf group_of, std::span<const size_t> sizes) {
    auto sums = decimal_sums(lane.decimals(), group_of, sizes.size());
    if (!sums) return Totals{};
    std::vector<Value> results;
    results.reserve(sizes.size());
    for (size_t g = 0; g < sizes.size(); ++g) {
        // The group's exact total. For avg it is then divided by the group's row count before
        // being shaped to the lane.
        Decimal total = (*sums)[g].value();
        if (mean) {
            TRY(total, mean_of(total, sizes[g]));
        }
        TRY(Value result, lane_value(total, lane));
        results.push_back(std::move(result));
    }
    return results;
}

}  // namespace

Result<Totals> group_aggregates(std::string_view function, const Cells& lane, GroupOf group_of_row,
                                std::span<const size_t> sizes) {
    if (function == "min" || function == "max")
        return lane_extremes(lane, group_of_row, sizes.size(), function == "max");
    const bool mean = function == "avg";
    switch (lane.lane()) {
        case CellLane::Int: return int_results(mean, lane, group_of_row, sizes);
        case CellLane::Decimal:
        case CellLane::Quantity: return decimal_results(mean, lane, group_of_row, sizes);
        // Boxed and other lanes are not summed here.
        default: return Totals{};
    }
}

}  // namespace zerith
