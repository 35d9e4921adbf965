/*
 * Turns a struct marker into a type named after it, with its fields in shape order as arguments,
 * and an enum marker into a flat type.
 */
#include "engine/evaluator/names.h"

namespace zerith {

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
