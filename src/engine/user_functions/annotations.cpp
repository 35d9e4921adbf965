/*
 * Decides which type annotations are supported and resolves each to the type it denotes, and
 * compares declared types with actual ones. resolve recurses through the accepted shapes: plain
 * argument-free names, one-element array, column and matrix types, and function types labelled by
 * the checker. Anything else must name a struct marker in the function table, either exactly or,
 * when it has no arguments, through its lower-cased name. validate_annotation wraps resolve with
 * an error message, substitute_self rewrites Self inside a type, and accepts_type matches types
 * structurally.
 */
#include "engine/user_functions/annotations.h"

#include <array>
#include <string_view>

#include "engine/evaluator/names.h"

namespace zerith {

namespace {

// is_plain_type_name scans these sixteen names linearly.
constexpr std::array<std::string_view, 16> PLAIN_TYPES = {
    "int",      "decimal", "boolean", "text",    "char",    "date",      "time", "datetime",
    "duration", "currency", "tonnage", "percent", "complex", "container", "type", "blank"};

bool is_plain_type(const Type& t) { return !t.has_args() && is_plain_type_name(t.name); }

// The single argument must be unlabelled, so 'array{x: int}' is not treated as an element type and
// falls through to the struct lookups.
bool is_single_element(const Type& t) {
    return (t.name == "array" || t.name == "column" || t.name == "matrix") && t.arg_list().size() == 1 &&
           !t.arg_list()[0].label;
}

// Only the checker builds function types, and it labels the result "return".
bool is_function_type(const Type& t) {
    return t.name == "function" && !t.arg_list().empty() && t.arg_list().back().label == "return";
}

// Annotation names arrive lower-cased while struct names keep their case;
// should several structs differ only in case, the smallest name wins.
SpecPtr find_struct_by_lower_name(const std::string& lower, const FunctionTable& functions) {
    SpecPtr found;
    auto consider = [&](const SpecMap& entries) {
        for (const auto& [name, spec] : entries) {
            if (!spec->is_struct_marker() || ascii_lower(name) != lower) continue;
            if (!found || name < found->name) found = functions.find(name);
        }
    };
    consider(functions.own_entries());
    consider(*builtin_functions());
    return found;
}

// Yields nullopt for anything unsupported, and a failure in any nested part (element, parameter or
// result) fails the whole type. An exact-name struct match is tried before the case-insensitive
// one, which only argument-free names reach.
std::optional<Type> resolve(const Type& t, const FunctionTable& functions) {
    if (is_plain_type(t)) return t;
    if (is_single_element(t)) {
        auto element = resolve(t.element(), functions);
        if (!element) return std::nullopt;
        return Type::of(t.name, *element);
    }
    if (is_function_type(t)) {
        auto signature = function_signature(t);
        std::vector<Type> params;
        for (const auto& p : signature->params) {
            auto resolved = resolve(p, functions);
            if (!resolved) return std::nullopt;
            params.push_back(std::move(*resolved));
        }
        auto result = resolve(signature->result, functions);
        if (!result) return std::nullopt;
        return Type::function(params, *result);
    }
    if (SpecPtr spec = functions.find(t.name); spec && spec->is_struct_marker()) return marker_type(*spec);
    if (t.has_args()) return std::nullopt;
    if (SpecPtr spec = find_struct_by_lower_name(t.name, functions)) return marker_type(*spec);
    return std::nullopt;
}

}  // namespace

bool is_plain_type_name(std::string_view name) {
    for (auto plain : PLAIN_TYPES)
        if (name == plain) return true;
    return false;
}

Result<Type> validate_annotation(const Type& annotation, const std::string& what, uint64_t position,
                                 const FunctionTable& functions) {
    if (auto resolved = resolve(annotation, functions)) return *resolved;
    return fail_with("Unknown or unsupported " + what + " type " + quote_name(annotation.text()) + ".", position);
}

// Recurses through every argument and keeps its label, so an array of Self becomes an array of the
// struct type. A 'self' that carries arguments keeps its name and only has its arguments
// rewritten.
Type substitute_self(const Type& type, const Type& struct_type) {
    if (type.name == "self" && !type.has_args()) return struct_type;
    if (!type.has_args()) return type;
    std::vector<TypeArg> args;
    for (const auto& arg : type.arg_list()) args.push_back({arg.label, substitute_self(arg.type, struct_type)});
    return Type(type.name, std::move(args));
}

// Exact equality passes at once. Otherwise names, argument counts and the presence of arguments
// must agree, and each argument is accepted recursively in order. Labels are skipped only directly
// inside a column: column{x: int} accepts column{price: int}, but the check is strict again one
// level deeper.
bool accepts_type(const Type& declared, const Type& actual) {
    if (declared == actual) return true;
    if (declared.name != actual.name || declared.arg_list().size() != actual.arg_list().size() ||
        declared.has_args() != actual.has_args())
        return false;
    bool ignore_labels = declared.name == "column";
    for (size_t i = 0; i < declared.arg_list().size(); ++i) {
        const auto& want = declared.arg_list()[i];
        const auto& got = actual.arg_list()[i];
        if (!ignore_labels && want.label != got.label) return false;
        if (!accepts_type(want.type, got.type)) return false;
    }
    return true;
}

}  // namespace zerith
