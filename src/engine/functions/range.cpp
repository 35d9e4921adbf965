/*
 * Builds the values behind range() and '..=': arrays of ints or chars, or a lazy int sequence with
 * no end when the stop argument is a positive infinity. The result-type functions run on argument
 * types and choose an array of char, an array of int or a lazy int. The implementations then check
 * the values again in the same order and build the result. The element count of every finite range
 * is computed in 128 bits and checked against RANGE_LIMIT before any memory is reserved.
 */
#include "engine/functions/range.h"

#include <algorithm>
#include <cstdio>

#include "engine/values/collection.h"

namespace zerith {

namespace {

using i128 = __int128;

bool is_type(const Type& t, std::string_view name) { return as_str(t) == name; }

// std::to_string has no __int128 overload, so the digits are built by hand; the do loop makes a
// count of 0 print "0".
std::string count_text(i128 count) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(count % 10)));
        count /= 10;
    } while (count > 0);
    return digits;
}

// Checked before anything is reserved, so a huge range costs nothing.
Result<size_t> checked_count(i128 count, std::string_view what) {
    if (count > RANGE_LIMIT)
        return fail_with(std::string(what) + " would produce " + count_text(count) + " elements; the limit is " +
                         std::to_string(RANGE_LIMIT) + ".");
    return static_cast<size_t>(count);
}

Result<Value> char_range(char32_t start, char32_t stop, bool inclusive) {
    // The span is computed in 128 bits and clamped at zero: 'a'..'d' spans 3 (a, b, c), 'a'..='d'
    // spans 4, and a stop below the start gives an empty array.
    i128 span = static_cast<i128>(stop) - static_cast<i128>(start) + (inclusive ? 1 : 0);
    TRY(size_t count, checked_count(span > 0 ? span : 0, "range()"));
    if (count > 0) {
        char32_t last = start + static_cast<char32_t>(count - 1);
        // A range that reaches into the surrogate block U+D800–U+DFFF is refused, and the message
        // names the first surrogate it would include: U+D7FF..=U+D801 reports U+D800.
        if (start <= 0xDFFF && last >= 0xD800) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(std::max<char32_t>(start, 0xD800)));
            return fail_with("U+" + std::string(hex) + " isn't a valid character; range() can't include it.");
        }
    }
    std::vector<Value> values;
    values.reserve(count);
    for (size_t i = 0; i < count; ++i) values.emplace_back(Char{start + static_cast<char32_t>(i)});
    TRY(Array array, Array::make(std::move(values), Type::flat("char")));
    return make_value(std::move(array));
}

// ceil((high - low) / |step|) in 128 bits, so no pair of int64 bounds overflows.
i128 exclusive_count(int64_t start, int64_t stop, int64_t step) {
    // Counting runs from the smaller bound to the larger by |step|. For example, 0..10 step 3
    // gives (10 + 2) / 3 = 4 values (0, 3, 6, 9), and 10..0 step -3 gives 4 (10, 7, 4, 1). A step
    // that points away from the stop gives 0.
    i128 low = step > 0 ? start : stop;
    i128 high = step > 0 ? stop : start;
    i128 magnitude = step > 0 ? static_cast<i128>(step) : -static_cast<i128>(step);
    return high > low ? (high - low + magnitude - 1) / magnitude : 0;
}

// A count within the limit keeps every value between the bounds, inside int64.
Result<Value> int_sequence(int64_t start, size_t count, int64_t step) {
    std::vector<Value> values;
    values.reserve(count);
    for (size_t i = 0; i < count; ++i)
        values.push_back(Value::integer(static_cast<int64_t>(start + static_cast<i128>(i) * step)));
    TRY(Array array, Array::make(std::move(values), Type::flat("int")));
    return make_value(std::move(array));
}

bool both_chars(const std::vector<Value>& args) {
    return args.size() == 2 && args[0].is<Char>() && args[1].is<Char>();
}

// A single argument is the stop itself; with two or three arguments the stop is the second.
size_t stop_index(size_t count) { return count == 1 ? 0 : 1; }

// Checked on the call's syntax at type time; is_positive_infinity makes the same test on the
// evaluated value.
bool is_infinity_literal(const Node& node) {
    if (!node.is<Literal>()) return false;
    const Value& v = node.as<Literal>().value;
    return v.is_decimal() && v.decimal_value().is_infinite() && !v.decimal_value().negative;
}

bool is_positive_infinity(const Value& v) {
    return v.is_decimal() && v.decimal_value().is_infinite() && !v.decimal_value().negative;
}

std::string lazy_argument_message(size_t index) {
    return "range()'s argument " + std::to_string(index + 1) + " must be an int.";
}

std::string range_argument_message(size_t index, const Type& got) {
    return "range()'s argument " + std::to_string(index + 1) +
           " must be an int (or, for a two-argument char range like 'a'..'d', a char), got " + got.text() + ".";
}

std::string inclusive_argument_message(size_t index, const Type& got) {
    return "'..='s argument " + std::to_string(index + 1) + " must be an int or a char, got " + got.text() + ".";
}

// The int at `index`, or the message built for it from the value's type.
template <class Message>
Result<int64_t> int_argument(const std::vector<Value>& args, size_t index, Message message) {
    if (!args[index].is_int()) return fail_with(message(index, type_of(args[index])));
    return args[index].int_value();
}

// The infinity sits at the stop position and is never read as an int. range(inf) counts 0, 1, 2,
// ..., range(5, inf) starts at 5, and a third argument sets the step. The sequence has no end.
Result<Value> unbounded_range(const std::vector<Value>& args) {
    auto lazy_message = [](size_t index, const Type&) { return lazy_argument_message(index); };
    int64_t start = 0;
    int64_t step = 1;
    if (args.size() >= 2) {
        TRY(start, int_argument(args, 0, lazy_message));
    }
    if (args.size() == 3) {
        TRY(step, int_argument(args, 2, lazy_message));
    }
    if (step == 0) return fail_with("range()'s step cannot be 0.");
    return make_value(LazySequence{start, std::nullopt, step, Type::flat("int"), {}});
}

}  // namespace

Result<Type> range_result(const std::vector<Type>& args, const Call& call) {
    // Char arguments are accepted only as exactly two, a start and a stop. Otherwise, an infinity
    // literal at the stop position makes a lazy int sequence, and every remaining argument must be
    // an int.
    bool all_chars = std::all_of(args.begin(), args.end(), [](const Type& t) { return is_type(t, "char"); });
    if (all_chars) {
        if (args.size() == 2) return Type::of("array", Type::flat("char"));
        return std::unexpected(fail(
            call, "range() with char arguments takes exactly a start and a stop (e.g. 'a'..'d'), not a step."));
    }
    size_t stop = stop_index(args.size());
    if (is_infinity_literal(*call.args[stop])) {
        for (size_t i = 0; i < args.size(); ++i)
            if (i != stop && !is_type(args[i], "int")) return std::unexpected(fail(call, lazy_argument_message(i)));
        return Type::of("lazy", Type::flat("int"));
    }
    for (size_t i = 0; i < args.size(); ++i)
        if (!is_type(args[i], "int")) return std::unexpected(fail(call, range_argument_message(i, args[i])));
    return Type::of("array", Type::flat("int"));
}

Result<Value> range_impl(std::vector<Value>& args) {
    // The value checks follow range_result's order: a char pair first, then an infinite stop, then
    // ints.
    if (both_chars(args)) return char_range(args[0].as<Char>().code, args[1].as<Char>().code, false);
    if (is_positive_infinity(args[stop_index(args.size())])) return unbounded_range(args);
    std::vector<int64_t> ints;
    for (size_t i = 0; i < args.size(); ++i) {
        TRY(int64_t n, int_argument(args, i, range_argument_message));
        ints.push_back(n);
    }
    // One argument n means 0 up to n; a third argument sets the step, which defaults to 1.
    int64_t start = ints.size() == 1 ? 0 : ints[0];
    int64_t stop = ints.size() == 1 ? ints[0] : ints[1];
    int64_t step = ints.size() == 3 ? ints[2] : 1;
    if (step == 0) return fail_with("range()'s step cannot be 0.");
    TRY(size_t count, checked_count(exclusive_count(start, stop, step), "range()"));
    return int_sequence(start, count, step);
}

Result<Type> range_inclusive_result(const std::vector<Type>& args, const Call& call) {
    // Two chars give a char array; otherwise every argument must be an int.
    if (is_type(args[0], "char") && is_type(args[1], "char")) return Type::of("array", Type::flat("char"));
    for (size_t i = 0; i < args.size(); ++i)
        if (!is_type(args[i], "int")) return std::unexpected(fail(call, inclusive_argument_message(i, args[i])));
    return Type::of("array", Type::flat("int"));
}

Result<Value> range_inclusive_impl(std::vector<Value>& args) {
    if (both_chars(args)) return char_range(args[0].as<Char>().code, args[1].as<Char>().code, true);
    TRY(int64_t start, int_argument(args, 0, inclusive_argument_message));
    TRY(int64_t stop, int_argument(args, 1, inclusive_argument_message));
    // The inclusive count is stop - start + 1 in 128 bits: 1..=3 holds 3 values, and a stop below
    // the start gives an empty array.
    TRY(size_t count, checked_count(stop >= start ? static_cast<i128>(stop) - start + 1 : 0, "'..='"));
    return int_sequence(start, count, 1);
}

}  // namespace zerith
