#include "engine/evaluator/names.h"

namespace zerith {

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool is_all_upper(std::string_view s) { return ascii_upper(s) == s; }

std::optional<Type> marker_type(const FunctionSpec& spec) {
    if (spec.is_struct_marker()) {
        std::vector<TypeArg> args;
        for (const auto& [name, type] : std::get<StructShape>(*spec.shape).fields) args.push_back({name, type});
        return Type(spec.name, std::move(args));
    }
    if (spec.is_enum_marker()) return Type::flat(spec.name);
    return std::nullopt;
}

}  // namespace zerith
