// Helpers the built-in families share: value ordering, schema matching, and
// the registration table each family file ends with.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/functions/registry.h"
#include "engine/values/collection.h"

namespace zerith {

enum class Comparison { Less, Equal, Greater, NotComparable };

// The ordering of min, max, sort and grouping: numbers by value (int and
// decimal mixed), texts byte-wise, calendar values chronologically,
// quantities by amount; every other pair is not comparable.
Comparison compare_values(const Value& a, const Value& b);

// True when two table schemas agree: same count, labels equal ignoring ASCII
// case (absent = empty), and equal column types.
bool fields_match(const Type& table, const std::vector<TypeArg>& columns);

// One line of a family's registration table.
struct BuiltinEntry {
    std::string_view name;
    uint32_t min_args;
    std::optional<uint32_t> max_args;
    ResultTypeFn result_type;
    std::variant<EagerImpl, LazyImpl> impl;
    FunctionDoc doc;
};
// `family` names the reference section the entries are listed under.
void register_entries(SpecMap& table, std::string_view family, std::vector<BuiltinEntry> entries);

// Shared failure for results that don't fit their representation.
std::unexpected<ExpressionError> too_large();
// A whole decimal as an int value, or too_large() outside int64.
Result<Value> int_from_whole(const Decimal& whole);

// The values a min/max/sum/avg call works on: the elements of a single array
// or column argument, otherwise the arguments themselves.
const std::vector<Value>& aggregate_sequence(const std::vector<Value>& args);
// The static counterpart: the element type list of a single array/column
// argument, otherwise the argument types. `collection` tells which applied.
struct AggregateTypes {
    std::vector<Type> types;
    bool collection = false;
};
AggregateTypes aggregate_types(const std::vector<Type>& args);

// "int" when every type is "int", "decimal" when each is "int" or "decimal", else none.
std::optional<Type> number_join(const std::vector<Type>& types);
// The first type when it is one of `allowed` and every type has its text, else none.
std::optional<Type> shared_type_among(const std::vector<Type>& types,
                                      std::initializer_list<std::string_view> allowed);
bool one_of(std::string_view text, std::initializer_list<std::string_view> allowed);

// The boxed payload (Array, Matrix, Column, Table, ...) of a value, or null
// when the value holds another variant.
template <class T>
const T* payload_of(const Value& v) {
    const auto* p = std::get_if<std::shared_ptr<const T>>(&v);
    return p ? p->get() : nullptr;
}

}  // namespace zerith
