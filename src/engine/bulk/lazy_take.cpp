/*
 * Takes up to `wanted` values from a lazy int sequence without visiting elements one by one. It
 * builds a window of source values at a time as a typed vector, runs each map or filter over it
 * with the bulk kernels, and appends the rows that survive until enough are kept. pure_transform
 * decides when a transform is built whether it gets a PureTransform. try_bulk_take refuses unless
 * every transform has one. Step charges go through a BulkAttempt that is committed only after the
 * result array is built, so any nullopt leaves the whole call to the element road.
 */
#include "engine/bulk/lazy_take.h"

#include <algorithm>

#include "engine/bulk/bulk_budget.h"
#include "engine/bulk/bulk_switch.h"
#include "engine/bulk/virtual_source.h"

namespace zerith {

namespace {

using i128 = __int128;

constexpr size_t WINDOW = 2048;

// Source values left before the end (exclusive), or `cap` for an unbounded sequence.
uint64_t remaining(const LazySequence& s, int64_t current, uint64_t cap) {
    if (!s.end) return cap;
    // The span is taken in 128 bits so that end minus current cannot overflow. The count rounds
    // up: start 0, end 10, step 3 gives span 10 and count 4 (0, 3, 6, 9); current 10, end 0, step
    // -3 also gives 4 (10, 7, 4, 1).
    i128 span = s.step > 0 ? static_cast<i128>(*s.end) - current : static_cast<i128>(current) - *s.end;
    if (span <= 0) return 0;
    i128 stride = s.step > 0 ? static_cast<i128>(s.step) : -static_cast<i128>(s.step);
    i128 count = (span + stride - 1) / stride;
    // An end farther away than `cap` reports only `cap`.
    return count < static_cast<i128>(cap) ? static_cast<uint64_t>(count) : cap;
}

}  // namespace

std::shared_ptr<const PureTransform> pure_transform(const NodePtr& expression,
                                                    const std::shared_ptr<const Environment>& env,
                                                    const RowScope* enclosing) {
    if (enclosing || !is_pure_row_expression(*expression, *env)) return nullptr;
    return std::make_shared<const PureTransform>(PureTransform{expression, env});
}

std::optional<Value> try_bulk_take(const LazySequence& s, uint64_t wanted, uint64_t examination_limit) {
    // A zero step, a zero request or a request above the examination limit is never tried here.
    if (!bulk_kernels_enabled() || s.step == 0 || wanted == 0 || wanted > examination_limit) return std::nullopt;
    for (const auto& transform : s.transforms)
        if (!transform.pure) return std::nullopt;
    BulkAttempt attempt;
    TypedVector kept;
    uint64_t examined = 0;
    int64_t current = s.start;
    while (kept.rows < wanted) {
        // Each pass is bounded by the window, by the values left before the end, and by the unused
        // part of the limit. For example, a limit of 5000 after 4096 examined allows at most 904.
        const uint64_t rows = std::min<uint64_t>(WINDOW, remaining(s, current, examination_limit - examined));
        // Past the examination limit the element road has the message.
        if (rows == 0) {
            // No rows with the limit used up means fewer than `wanted` survived within it. No rows
            // otherwise means the sequence ended, and what was kept is returned.
            if (examined == examination_limit) return std::nullopt;
            break;
        }
        // The element road stops adding at the largest int; so does this road.
        const i128 last = static_cast<i128>(current) + static_cast<i128>(s.step) * static_cast<i128>(rows);
        if (last > INT64_MAX || last < INT64_MIN || !attempt.charge_steps(rows)) return std::nullopt;
        auto values = std::make_shared<TypedVector>(TypedVector::of_sequence(current, s.step, rows));
        for (const auto& transform : s.transforms) {
            // Once a filter empties the window, the later transforms are skipped.
            if (values->rows == 0) break;
            const PureTransform& pure = *transform.pure;
            auto next = transform.kind == LazyTransformKind::Map
                            ? bulk_map(values, *pure.expression, *pure.env, attempt)
                            : bulk_filter(values, *pure.expression, *pure.env, attempt);
            if (!next) return std::nullopt;
            values = std::move(*next);
        }
        // Only the rows still needed are appended. For example, with wanted 10, kept 7 and 20
        // survivors, a slice of 3 is taken.
        if (values->rows > 0 && !kept.append(values->slice(0, std::min<uint64_t>(values->rows, wanted - kept.rows))))
            return std::nullopt;
        examined += rows;
        current = static_cast<int64_t>(last);
    }
    // An empty result is also left to the element road.
    if (kept.rows == 0) return std::nullopt;
    auto taken = Array::make(to_cells(std::move(kept)), s.element_type);
    if (!taken) return std::nullopt;
    // The attempt is committed only once the array exists, so every earlier return leaves it
    // uncommitted.
    attempt.commit();
    return make_value(std::move(*taken));
}

}  // namespace zerith
