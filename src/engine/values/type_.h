// The static type: a name plus an optional list of (optional label, Type)
// arguments. One text form serves messages and registry keys.
#pragma once

#include <compare>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zerith {

struct TypeArg;

struct Type {
    std::string name;
    // Absent (null) and empty are different: "table" vs "table{}". Shared and
    // immutable, so copying a type is cheap.
    std::shared_ptr<const std::vector<TypeArg>> args;

    Type() = default;
    Type(std::string name_) : name(std::move(name_)) {}
    Type(std::string name_, std::vector<TypeArg> args_);

    static Type flat(std::string name) { return Type(std::move(name)); }
    static Type function(const std::vector<Type>& params, const Type& result);
    // Single unlabelled argument: array{T}, matrix{T}, lazy{T}, column{T}.
    static Type of(std::string name, Type element);

    bool has_args() const { return args != nullptr; }
    const std::vector<TypeArg>& arg_list() const;  // empty list when absent
    // The first argument's type (element type of array/matrix/lazy/column).
    const Type& element() const;

    std::string text() const;
};

struct TypeArg {
    std::optional<std::string> label;
    Type type;
};

bool operator==(const Type& a, const Type& b);
std::strong_ordering operator<=>(const Type& a, const Type& b);
inline bool operator==(const TypeArg& a, const TypeArg& b) { return a.label == b.label && a.type == b.type; }

struct FunctionSignature {
    std::vector<Type> params;
    Type result;
};
// For a "function" type with a non-empty argument list: (all but last, last).
std::optional<FunctionSignature> function_signature(const Type& t);

}  // namespace zerith
