#include "engine/functions/lazy.h"

#include <stdexcept>

#include "engine/bulk/lazy_take.h"
#include "engine/error/work_meter.h"
#include "engine/evaluator/row_frame.h"
#include "engine/evaluator/type_checker.h"
#include "engine/functions/helpers.h"
#include "engine/functions/row_functions.h"

namespace zerith {

namespace {

// Source values `take` may examine per call, kept or not: a filter that keeps
// too little fails instead of running on.
constexpr uint64_t EXAMINATION_LIMIT = 50'000'000;
// Up-front reservation; a runaway count must not reserve its full size.
constexpr size_t INITIAL_RESERVE = 1024;
// Pending map/filter steps per sequence. Each step's closure keeps the
// sequence it was built on alive, so a chain grown in a loop (reduce) costs
// memory and time quadratic in its length.
constexpr size_t TRANSFORM_LIMIT = 1000;

ResultTypeFn transform_result_type() {
    return [](const std::vector<Type>&, const Call& call) -> Result<Type> {
        return std::unexpected(fail(call, "a lazy transform is applied directly, not called by name."));
    };
}

Result<Type> take_result(const std::vector<Type>& args, const Call& call) {
    if (args[0].name != "lazy") return std::unexpected(fail(call, "take()'s first argument must be a lazy sequence."));
    if (args[1].name != "int")
        return std::unexpected(fail(call, "take()'s second argument (how many) must be an int."));
    return Type::of("array", args[0].element());
}

int64_t saturating_add(int64_t current, int64_t step) {
    int64_t next = 0;
    if (__builtin_add_overflow(current, step, &next)) return step > 0 ? INT64_MAX : INT64_MIN;
    return next;
}

bool past_end(const LazySequence& s, int64_t current) {
    if (!s.end) return false;
    if (s.step > 0) return current >= *s.end;
    if (s.step < 0) return current <= *s.end;
    return true;
}

// True when the sequence runs out before the examination limit, so that a
// count above the limit can still end in a result.
bool ends_within_limit(const LazySequence& s) {
    if (!s.end) return s.step == 0;
    if (s.step == 0) return true;
    __int128 span = s.step > 0 ? static_cast<__int128>(*s.end) - s.start : static_cast<__int128>(s.start) - *s.end;
    __int128 stride = s.step > 0 ? static_cast<__int128>(s.step) : -static_cast<__int128>(s.step);
    return span <= 0 || (span + stride - 1) / stride <= static_cast<__int128>(EXAMINATION_LIMIT);
}

const EagerImpl& eager_transform(const LazyTransform& transform) {
    const auto* eager = std::get_if<std::shared_ptr<const EagerImpl>>(&transform.function->implementation);
    if (!eager) throw std::logic_error("a lazy transform holds a lazy implementation");
    return **eager;
}

// Runs one source value through every transform; no value when a filter drops it.
Result<std::optional<Value>> transformed(const LazySequence& s, int64_t source, std::vector<Value>& argument) {
    Value value = Value::integer(source);
    for (const auto& transform : s.transforms) {
        argument.assign(1, std::move(value));
        TRY(Value result, eager_transform(transform)(argument));
        if (transform.kind == LazyTransformKind::Map) {
            value = std::move(result);
        } else if (is_true(result)) {
            value = std::move(argument.front());
        } else {
            return std::optional<Value>();
        }
    }
    return std::optional<Value>(std::move(value));
}

Result<Value> take_impl(std::vector<Value>& args) {
    if (!args[0].is<std::shared_ptr<const LazySequence>>() || !args[1].is_int())
        throw std::logic_error("take() reached with unchecked arguments");
    const LazySequence& s = *args[0].as<std::shared_ptr<const LazySequence>>();
    int64_t count = args[1].int_value();
    if (count < 0) return fail_with("take()'s count can't be negative.");
    auto wanted = static_cast<uint64_t>(count);
    // Above the limit only a sequence that ends first can succeed; otherwise
    // the values are still run (a transform's failure comes first) but not kept.
    bool keep = wanted <= EXAMINATION_LIMIT || ends_within_limit(s);
    if (auto bulk = try_bulk_take(s, wanted, EXAMINATION_LIMIT)) return std::move(*bulk);
    std::vector<Value> output;
    if (keep) output.reserve(std::min<uint64_t>(wanted, INITIAL_RESERVE));
    uint64_t produced = 0;
    uint64_t examined = 0;
    std::vector<Value> argument;
    int64_t current = s.start;
    while (produced < wanted && !past_end(s, current)) {
        if (examined == EXAMINATION_LIMIT)
            return fail_with("take() examined " + std::to_string(EXAMINATION_LIMIT) + " elements without finding " +
                             std::to_string(count) + "; its filters may be too restrictive for a sequence this size.");
        ++examined;
        TRY_VOID(charge_step());
        TRY(std::optional<Value> value, transformed(s, current, argument));
        if (value) {
            ++produced;
            if (keep) output.push_back(std::move(*value));
        }
        if (s.step == 0 && !s.end) break;
        current = saturating_add(current, s.step);
    }
    TRY(Array result, Array::make(std::move(output), s.element_type));
    return make_value(std::move(result));
}

}  // namespace

LazyTransform build_transform(LazyTransformKind kind, NodePtr expression, const Environment& env,
                              const EvaluateCallback& evaluate, const RowScope* enclosing) {
    // One copy of the environment, shared by the element road and the column road.
    auto shared_env = std::make_shared<const Environment>(env);
    auto pure = pure_transform(expression, shared_env, enclosing);
    auto apply = [expression = std::move(expression), shared_env, evaluate,
                  outer = CapturedRowScope::of(enclosing)](std::vector<Value>& args) -> Result<Value> {
        // Read in place, not moved: a filter hands its argument on when it keeps it.
        RowScope scope(&args.front(), nullptr, outer ? outer->scope() : nullptr);
        auto result = evaluate(*expression, *shared_env, &scope);
        if (!result) return std::unexpected(at_position(std::move(result).error(), expression->position));
        return result;
    };
    SpecPtr function = new_eager("<lazy transform>", 1, 1, transform_result_type(), std::move(apply));
    return LazyTransform{Type::flat("blank"), std::move(function), kind, std::move(pure)};
}

Result<Value> with_transform(const LazySequence& sequence, LazyTransformKind kind, const NodePtr& expression,
                             const Environment& env, const EvaluateCallback& evaluate, const RowScope* enclosing) {
    if (sequence.transforms.size() >= TRANSFORM_LIMIT)
        return fail_with("A lazy sequence can hold at most " + std::to_string(TRANSFORM_LIMIT) +
                         " pending map() and filter() steps; use take() to evaluate it first.");
    LazySequence out = sequence;
    if (kind == LazyTransformKind::Map) {
        TRY(out.element_type, row_expression_type(*expression, env, Type::of("lazy", sequence.element_type), "map", enclosing));
    }
    out.transforms.push_back(build_transform(kind, expression, env, evaluate, enclosing));
    return make_value(std::move(out));
}

void register_lazy(SpecMap& table) {
    register_entries(table, "Sequences and higher-order functions", {
        {"take", 2, 2, take_result, take_impl,
         {"take(seq: lazy{T}, n: int) -> array{T}",
          "The first n elements of a lazy sequence.",
          "take(map(1..∞, |x| x * x), 4)",
          "[1, 4, 9, 16]  (array{int})"}},
    });
}

}  // namespace zerith
