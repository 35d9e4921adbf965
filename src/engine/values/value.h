// The runtime value: 21 variants in a fixed, observable order. Large payloads
// sit behind shared pointers to immutable data, so copying a value is cheap and
// indistinguishable from a deep copy. Never mutate a shared payload; build a new one.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <functional>
#include <variant>

#include "engine/error/error.h"
#include "engine/values/container.h"
#include "engine/values/type_.h"
#include "platform/civil_time.h"
#include "platform/decimal.h"

namespace zerith {

struct Column;
struct Table;
struct Array;
struct Matrix;
struct LazySequence;
struct FunctionSpec;

// Number::Int or Number::Decimal.
using Number = std::variant<int64_t, Decimal>;

struct Duration {
    int32_t months = 0;
    int32_t days = 0;
    int64_t seconds = 0;
    bool operator==(const Duration&) const = default;
    auto operator<=>(const Duration&) const = default;
};

enum class QuantityKind : uint8_t { Currency, Tonnage, Percent };

struct Quantity {
    Decimal amount;
    QuantityKind kind = QuantityKind::Currency;
    // Rounds the amount half away from zero to the kind's places (2, 3, 6);
    // fails with "{kind} can't be infinite." when the result is the infinity value.
    static Result<Quantity> make(const Decimal& amount, QuantityKind kind);
};
uint32_t quantity_places(QuantityKind kind);
std::string_view quantity_keyword(QuantityKind kind);  // "currency", "tonnage", "percent"

struct Complex {
    Decimal real;
    Decimal imag;
};

struct Blank {};

struct Char {
    char32_t code = 0;
};

// A type used as a value; boxed to keep Value small.
struct TypeValue {
    std::shared_ptr<const Type> type;
};

struct StructValue;
struct EnumValue {
    std::string enum_name;
    std::string variant;
    uint32_t index = 0;
};
struct FunctionValue;

using ValueVariant = std::variant<
    Number,                               // 0
    bool,                                 // 1
    std::string,                          // 2 text
    Date,                                 // 3
    DateTime,                             // 4
    Time,                                 // 5
    Duration,                             // 6
    Quantity,                             // 7
    Complex,                              // 8
    Blank,                                // 9
    Char,                                 // 10
    std::shared_ptr<const Column>,        // 11
    std::shared_ptr<const Table>,         // 12
    std::shared_ptr<const Array>,         // 13
    std::shared_ptr<const Matrix>,        // 14
    ContainerNumber,                      // 15
    TypeValue,                            // 16
    std::shared_ptr<const StructValue>,   // 17
    std::shared_ptr<const EnumValue>,     // 18
    std::shared_ptr<const FunctionValue>, // 19
    std::shared_ptr<const LazySequence>   // 20
    >;

enum class ValueKind : uint8_t {
    Number, Boolean, Text, Date, DateTime, Time, Duration, Quantity, Complex, Blank, Char,
    Column, Table, Array, Matrix, Container, Type, Struct, Enum, Function, Lazy
};

struct Value : ValueVariant {
    using ValueVariant::ValueVariant;
    Value() : ValueVariant(Blank{}) {}

    ValueKind kind() const { return static_cast<ValueKind>(index()); }
    template <class T> bool is() const { return std::holds_alternative<T>(*this); }
    template <class T> const T& as() const { return std::get<T>(*this); }

    static Value integer(int64_t v) { return Value(Number(v)); }
    static Value decimal(const Decimal& d) { return Value(Number(d)); }
    static Value text(std::string s) { return Value(std::move(s)); }
    static Value type(Type t) { return Value(TypeValue{std::make_shared<const Type>(std::move(t))}); }

    bool is_int() const { return is<Number>() && std::holds_alternative<int64_t>(as<Number>()); }
    bool is_decimal() const { return is<Number>() && std::holds_alternative<Decimal>(as<Number>()); }
    int64_t int_value() const { return std::get<int64_t>(as<Number>()); }
    const Decimal& decimal_value() const { return std::get<Decimal>(as<Number>()); }
};
static_assert(sizeof(Value) <= 40);

using BinaryFunction = std::function<Result<Value>(const Value&, const Value&)>;
using UnaryFunction = std::function<Result<Value>(const Value&)>;
// A registered operator function, which a node that resolved it calls directly.
using BinaryRule = Result<Value> (*)(const Value&, const Value&);
using UnaryRule = Result<Value> (*)(const Value&);

struct StructValue {
    std::string name;
    std::vector<std::pair<std::string, Value>> fields;  // declaration order
};

struct FunctionValue {
    Type signature;
    std::shared_ptr<const FunctionSpec> spec;
};

// Widens an int exactly; a decimal stays as it is.
Decimal number_to_decimal(const Number& n);

// Structural equality: different variants never equal, 1 != 1.0, 1.0 == 1.00,
// functions by shared spec identity, lazy sequences never.
bool operator==(const Value& a, const Value& b);
// A hash consistent with that equality: equal values hash alike (1.0 and 1.00,
// 0 and -0). Collections, structs, functions and lazy sequences hash by kind
// only, which is correct but leaves telling them apart to ==.
size_t value_hash(const Value& v);
// Structural ordering: by variant position first; functions and lazy
// sequences (also nested) are unordered.
std::partial_ordering structural_compare(const Value& a, const Value& b);

Type type_of(const Value& v);
// A small nonzero number naming the type of a value whose type has no
// arguments and no name of its own (numbers, text, dates, quantities, ...):
// equal numbers mean equal types. 0 for every other value. Inline: every
// operator node asks it of its operands.
inline uint32_t flat_kind(const Value& v) {
    // Numbers and quantities split by their inner kind; the rest by variant.
    constexpr uint32_t AFTER_QUANTITIES = 8;
    switch (v.kind()) {
        case ValueKind::Number: return v.is_int() ? 1 : 2;
        case ValueKind::Quantity: return 3 + static_cast<uint32_t>(std::get_if<Quantity>(&v)->kind);
        case ValueKind::Boolean:
        case ValueKind::Text:
        case ValueKind::Date:
        case ValueKind::DateTime:
        case ValueKind::Time:
        case ValueKind::Duration:
        case ValueKind::Complex:
        case ValueKind::Blank:
        case ValueKind::Char:
        case ValueKind::Container:
        case ValueKind::Type: return AFTER_QUANTITIES + static_cast<uint32_t>(v.index());
        default: return 0;
    }
}
// The type name of a value whose type has no arguments ("int", "currency",
// an enum's name ...); empty for every other value.
std::string_view flat_type_name(const Value& v);
// flat_kind of the values of type t; 0 when t is not such a type.
uint32_t flat_kind_of(const Type& t);
// type_of(v) == t, without building a Type for values of argument-free types.
bool has_type(const Value& v, const Type& t);
// Descriptive label of a type keyword ("int" -> "a whole number"); other text unchanged.
std::string label(std::string_view keyword);

}  // namespace zerith
