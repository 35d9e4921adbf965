#include "engine/evaluator/closure.h"

#include "engine/evaluator/evaluator.h"
#include "engine/evaluator/type_checker.h"

namespace zerith {

namespace {

TypeMap types_of(const std::unordered_map<std::string, Value>& values) {
    TypeMap types;
    for (const auto& [name, value] : values) types.emplace(name, type_of(value));
    return types;
}

}  // namespace

Result<Value> make_closure(const Closure& closure, const Environment& env, const RowScope* row) {
    TRY(std::vector<Type> param_types, closure_parameter_types(closure, env.functions));
    TypeMap static_env = types_of(env.variables);
    for (size_t i = 0; i < param_types.size(); ++i) static_env.insert_or_assign(closure.params[i].name, param_types[i]);
    std::optional<TypeMap> row_types;
    if (row) row_types = types_of(*row);
    TRY(Type result, check_types(*closure.body, static_env, env.functions, row_types ? &*row_types : nullptr));

    auto captured = std::make_shared<Environment>();
    captured->functions = env.functions;
    for (const auto& name : variables_in(*closure.body)) {
        if (auto it = env.variables.find(name); it != env.variables.end()) captured->variables.insert(*it);
    }
    std::shared_ptr<const RowScope> captured_row = row ? std::make_shared<const RowScope>(*row) : nullptr;
    std::vector<std::string> names;
    for (const auto& param : closure.params) names.push_back(param.name);

    Type signature = Type::function(param_types, result);
    auto result_type = [param_types, result](const std::vector<Type>& args, const Call& call) -> Result<Type> {
        for (size_t i = 0; i < args.size() && i < param_types.size(); ++i) {
            if (!(args[i] == param_types[i]))
                return std::unexpected(fail(call, "closure argument " + std::to_string(i + 1) + " must be " +
                                                      param_types[i].text() + ", got " + args[i].text() + "."));
        }
        return result;
    };
    NodePtr body = closure.body;
    auto impl = [captured, captured_row, names, body](std::vector<Value>& args) -> Result<Value> {
        Environment call_env = *captured;
        for (size_t i = 0; i < names.size() && i < args.size(); ++i)
            call_env.variables.insert_or_assign(names[i], std::move(args[i]));
        auto value = evaluate_node_inner(*body, call_env, captured_row.get());
        if (!value) return std::unexpected(at_position(std::move(value).error(), body->position));
        return value;
    };
    auto count = static_cast<uint32_t>(closure.params.size());
    SpecPtr spec = with_signature(*new_eager("<closure>", count, count, result_type, impl), signature);
    return Value(std::make_shared<const FunctionValue>(FunctionValue{signature, spec}));
}

}  // namespace zerith
