// format_result: one plain text per value, the same everywhere it is shown.
#include "engine/formatting/format_result.h"

#include <string>
#include <type_traits>
#include <vector>

#include "engine/formatting/grid_text.h"
#include "engine/values/collection.h"
#include "platform/unicode.h"

namespace zerith {

namespace {

// The patterns here are fixed and valid, so the calendar formatter cannot fail on them.
std::string calendar_text(Result<std::string> text) { return text.value_or(std::string()); }

// Each element goes back through format_result, so nested arrays keep their own brackets. The ", "
// separator is written only between elements, so an empty vector gives "".
std::string join_formatted(const std::vector<Value>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        out += format_result(values[i]);
    }
    return out;
}

// Built by appending: "literal" + string trips a false -Wrestrict warning in g++ 12.
std::string enclose(std::string_view before, std::string_view inside, std::string_view after) {
    std::string out(before);
    out += inside;
    out += after;
    return out;
}

// Ints are grouped directly: 1234567 gives "1,234,567" and -42 gives "-42". Any other number is
// read as a Decimal and formatted by format_decimal.
std::string format_number(const Number& n) {
    if (const int64_t* i = std::get_if<int64_t>(&n)) return add_thousands_separators(std::to_string(*i));
    return format_decimal(std::get<Decimal>(n));
}

// The seconds field is shown only when t.seconds is not a multiple of 60. For example, 120 takes
// "%H:%M" and 90 takes "%H:%M:%S".
std::string format_time_of_day(const Time& t) {
    return calendar_text(format_time(t, t.seconds % 60 == 0 ? "%H:%M" : "%H:%M:%S"));
}

// Fields appear in stored order as "Name { a: 1, b: x }". enclose always adds both braces, so a
// struct with no fields gives "Name {  }".
std::string format_struct(const StructValue& s) {
    std::string fields;
    for (size_t i = 0; i < s.fields.size(); ++i) {
        if (i > 0) fields += ", ";
        fields += s.fields[i].first + ": " + format_result(s.fields[i].second);
    }
    return enclose(s.name + " { ", fields, " }");
}

// The sequence is described without running it: start, end or "∞" when there is no end, and the
// number of transforms not yet applied. For example, start 0, no end and one transform gives
// "<lazy 0..∞, 1 pending transform>". With two transforms the text ends "transforms>".
std::string format_lazy(const LazySequence& lazy) {
    size_t pending = lazy.transforms.size();
    std::string out = "<lazy ";
    out += std::to_string(lazy.start);
    out += "..";
    out += lazy.end ? std::to_string(*lazy.end) : std::string("∞");
    out += ", " + std::to_string(pending) + " pending transform";
    out += pending == 1 ? ">" : "s>";
    return out;
}

}  // namespace

// Each variant alternative is matched at compile time. Booleans print as "TRUE"/"FALSE", strings
// come back unquoted, and a column prints as "name: [v1, v2]". Tables and matrices go to the grid
// layouts in grid_text.
std::string format_result(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Number>) return format_number(v);
            else if constexpr (std::is_same_v<T, bool>) return v ? "TRUE" : "FALSE";
            else if constexpr (std::is_same_v<T, std::string>) return v;
            else if constexpr (std::is_same_v<T, Date>) return calendar_text(format_date(v, "%Y-%m-%d"));
            else if constexpr (std::is_same_v<T, DateTime>) return calendar_text(format_datetime(v, "%Y-%m-%d %H:%M:%S"));
            else if constexpr (std::is_same_v<T, Time>) return format_time_of_day(v);
            else if constexpr (std::is_same_v<T, Duration>) return format_duration(v);
            else if constexpr (std::is_same_v<T, Quantity>) return format_quantity(v);
            else if constexpr (std::is_same_v<T, Complex>) return format_complex(v);
            else if constexpr (std::is_same_v<T, Blank>) return "blank";
            else if constexpr (std::is_same_v<T, Char>) return unicode::to_utf8(v.code);
            else if constexpr (std::is_same_v<T, std::shared_ptr<const Column>>)
                return enclose(v->name + ": [", join_formatted(v->values()), "]");
            else if constexpr (std::is_same_v<T, std::shared_ptr<const Table>>) return format_table_grid(*v);
            else if constexpr (std::is_same_v<T, std::shared_ptr<const Array>>) return enclose("[", join_formatted(v->values()), "]");
            else if constexpr (std::is_same_v<T, std::shared_ptr<const Matrix>>) return format_matrix(*v);
            else if constexpr (std::is_same_v<T, ContainerNumber>) return v.text();
            else if constexpr (std::is_same_v<T, TypeValue>) return v.type->text();
            else if constexpr (std::is_same_v<T, std::shared_ptr<const StructValue>>) return format_struct(*v);
            else if constexpr (std::is_same_v<T, std::shared_ptr<const EnumValue>>) return v->enum_name + "::" + v->variant;
            else if constexpr (std::is_same_v<T, std::shared_ptr<const FunctionValue>>)
                return enclose("<closure ", v->signature.text(), ">");
            else {
                // Any ValueVariant alternative without a branch above ends up here and fails this
                // static_assert, so a new value kind cannot compile until it is given its own
                // text.
                static_assert(std::is_same_v<T, std::shared_ptr<const LazySequence>>);
                return format_lazy(*v);
            }
        },
        static_cast<const ValueVariant&>(value));
}

}  // namespace zerith
