/*
 * Builds, prints, compares and orders static types. Constructors wrap the argument list in one
 * shared immutable vector. A function type stores its parameters unlabelled and its result last
 * under the label "return", and function_signature splits them back apart. append_text and
 * append_joined call each other, printing functions as "(a, b) -> r" and other types as
 * name{label: T, ...}. Equality and ordering check the name first, then tell an absent argument
 * list from a present one.
 */
#include "engine/values/type_.h"

namespace zerith {

Type::Type(std::string name_, std::vector<TypeArg> args_)
    : name(std::move(name_)), args(std::make_shared<const std::vector<TypeArg>>(std::move(args_))) {}

// Example: params (int, text) with result boolean give [int, text, return: boolean], which prints
// as "(int, text) -> boolean".
Type Type::function(const std::vector<Type>& params, const Type& result) {
    std::vector<TypeArg> list;
    list.reserve(params.size() + 1);
    for (const Type& p : params) list.push_back(TypeArg{std::nullopt, p});
    list.push_back(TypeArg{"return", result});
    return Type("function", std::move(list));
}

Type Type::of(std::string name, Type element) {
    return Type(std::move(name), std::vector<TypeArg>{TypeArg{std::nullopt, std::move(element)}});
}

const std::vector<TypeArg>& Type::arg_list() const {
    static const std::vector<TypeArg> none;
    return args ? *args : none;
}

const Type& Type::element() const {
    // A default Type with an empty name and no arguments stands in when there is no first
    // argument, so flat types never fail here.
    static const Type missing;
    return args && !args->empty() ? args->front().type : missing;
}

std::optional<FunctionSignature> function_signature(const Type& t) {
    if (t.name != "function" || !t.args || t.args->empty()) return std::nullopt;
    FunctionSignature sig;
    // The i + 1 bound leaves the last argument out of params. Its label is not checked.
    for (size_t i = 0; i + 1 < t.args->size(); ++i) sig.params.push_back((*t.args)[i].type);
    sig.result = t.args->back().type;
    return sig;
}

namespace {

void append_text(const Type& t, std::string& out);

void append_joined(const std::vector<Type>& types, std::string& out) {
    for (size_t i = 0; i < types.size(); ++i) {
        if (i) out += ", ";
        append_text(types[i], out);
    }
}

void append_text(const Type& t, std::string& out) {
    if (auto sig = function_signature(t)) {
        out += '(';
        append_joined(sig->params, out);
        out += ") -> ";
        append_text(sig->result, out);
        return;
    }
    out += t.name;
    // Absent arguments print the bare name, while an empty list prints "name{}".
    if (!t.args) return;
    out += '{';
    for (size_t i = 0; i < t.args->size(); ++i) {
        const TypeArg& arg = (*t.args)[i];
        if (i) out += ", ";
        // A lone unlabelled argument and unlabelled arguments in a list print alike.
        if (arg.label) {
            out += *arg.label;
            out += ": ";
        }
        append_text(arg.type, out);
    }
    out += '}';
}

}  // namespace

std::string Type::text() const {
    std::string out;
    append_text(*this, out);
    return out;
}

bool operator==(const Type& a, const Type& b) {
    if (a.name != b.name) return false;
    if (!a.args || !b.args) return !a.args && !b.args;
    // When both sides share one list, the deep comparison is skipped.
    if (a.args == b.args) return true;
    return *a.args == *b.args;
}

std::strong_ordering operator<=>(const Type& a, const Type& b) {
    if (auto c = a.name <=> b.name; c != 0) return c;
    // An absent list sorts before a present one, and two absent lists are equivalent.
    if (!a.args || !b.args) return bool(a.args) <=> bool(b.args);
    const auto& x = *a.args;
    const auto& y = *b.args;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (auto c = x[i].label <=> y[i].label; c != 0) return c;
        if (auto c = x[i].type <=> y[i].type; c != 0) return c;
    }
    return x.size() <=> y.size();
}

}  // namespace zerith
