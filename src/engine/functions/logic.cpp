/*
 * Registers the Logic functions coalesce, if, and, or and not, each as a result-type check paired
 * with an implementation. The type checks run on argument types before anything is evaluated, and
 * reject non-boolean conditions and mismatched branch or default types. if, and and or receive
 * unevaluated argument nodes and run them through the evaluate callback themselves, so only the
 * arguments they need are ever evaluated. not and coalesce receive values that have already been
 * evaluated.
 */
#include "engine/functions/logic.h"

#include "engine/functions/helpers.h"

namespace zerith {

namespace {

bool is_boolean(const Type& t) { return as_str(t) == "boolean"; }

Result<Type> if_result(const std::vector<Type>& args, const Call& call) {
    if (!is_boolean(args[0]))
        return std::unexpected(fail(call, "The first argument to if() must be a boolean condition, such as a comparison."));
    // Types must match exactly; the then-branch's type becomes the call's type.
    if (!(args[1] == args[2])) return std::unexpected(fail(call, "Both branches of if() must have the same type."));
    return args[1];
}

// Only the chosen branch runs, so a guarded failure (division by zero) never fires.
Result<Value> if_impl(const std::vector<NodePtr>& args, const Environment& env, const EvaluateCallback& evaluate,
                      const RowScope* row) {
    TRY(Value condition, evaluate(*args[0], env, row));
    // A condition that is not a bool counts as false and takes the else branch; the type check
    // normally keeps such a value from arriving.
    bool taken = condition.is<bool>() && condition.as<bool>();
    return evaluate(taken ? *args[1] : *args[2], env, row);
}

// Shared by and() and or(), with `name` used only in the message; any number of arguments passes
// here, and the minimum of two comes from registration.
Result<Type> all_boolean(const std::vector<Type>& args, const Call& call, std::string_view name) {
    for (const auto& t : args)
        if (!is_boolean(t)) return std::unexpected(fail(call, std::string(name) + "()'s arguments must all be boolean."));
    return Type::flat("boolean");
}

Result<Type> and_result(const std::vector<Type>& args, const Call& call) { return all_boolean(args, call, "and"); }
Result<Type> or_result(const std::vector<Type>& args, const Call& call) { return all_boolean(args, call, "or"); }

// Evaluates left to right and stops at the first value equal to `decisive`.
Result<Value> short_circuit(const std::vector<NodePtr>& args, const Environment& env,
                            const EvaluateCallback& evaluate, const RowScope* row, bool decisive) {
    // `decisive` is false for and() and true for or(); for and(true, false, x), the second value
    // equals false, so false is returned and x never runs. Only when no value matched is the
    // opposite returned, and a failing argument returns at once through TRY.
    for (const auto& arg : args) {
        TRY(Value v, evaluate(*arg, env, row));
        // Any non-bool value counts as false, as in if().
        bool is_true = v.is<bool>() && v.as<bool>();
        if (is_true == decisive) return Value(decisive);
    }
    return Value(!decisive);
}

Result<Value> and_impl(const std::vector<NodePtr>& args, const Environment& env, const EvaluateCallback& evaluate,
                       const RowScope* row) {
    return short_circuit(args, env, evaluate, row, false);
}

Result<Value> or_impl(const std::vector<NodePtr>& args, const Environment& env, const EvaluateCallback& evaluate,
                      const RowScope* row) {
    return short_circuit(args, env, evaluate, row, true);
}

// One message shared by the type check and the run-time check, so both report the same text.
constexpr std::string_view NOT_MESSAGE = "not() requires a boolean.";

Result<Type> not_result(const std::vector<Type>& args, const Call& call) {
    if (!is_boolean(args[0])) return std::unexpected(fail(call, std::string(NOT_MESSAGE)));
    return Type::flat("boolean");
}

Result<Value> not_impl(std::vector<Value>& args) {
    if (!args[0].is<bool>()) return fail_with(std::string(NOT_MESSAGE));
    return Value(!args[0].as<bool>());
}

Result<Type> coalesce_result(const std::vector<Type>& args, const Call& call) {
    std::string value_type = as_str(args[0]);
    // A blank first argument passes with any default, so coalesce(blank(), 5) types as int;
    // otherwise both type names must be equal, and the result always takes the default's type.
    if (value_type != "blank" && value_type != as_str(args[1]))
        return std::unexpected(
            fail(call, "coalesce()'s first argument must be blank or the same type as the default."));
    return args[1];
}

Result<Value> coalesce_impl(std::vector<Value>& args) {
    // Moves out of the argument vector, which is not used again after the call.
    return args[0].is<Blank>() ? std::move(args[1]) : std::move(args[0]);
}

}  // namespace

void register_logic(SpecMap& table) {
    register_entries(table, "Logic", {
        {"coalesce", 2, 2, coalesce_result, coalesce_impl,
         {"coalesce(value: T | blank, default: T) -> T",
          "`value`, or `default` when value is blank.",
          "coalesce(blank(), 5)",
          "5  (int)"}},
        {"if", 3, 3, if_result, if_impl,
         {"if(condition: boolean, then: T, else: T) -> T",
          "`then` when the condition is true, otherwise `else`; only the chosen branch runs.",
          "if(2 > 1, \"yes\", \"no\")",
          "yes  (text)"}},
        {"and", 2, std::nullopt, and_result, and_impl,
         {"and(a: boolean, b: boolean, ...) -> boolean",
          "True when every argument is true; stops at the first that is not.",
          "and(true, 1 > 2)",
          "FALSE  (boolean)"}},
        {"or", 2, std::nullopt, or_result, or_impl,
         {"or(a: boolean, b: boolean, ...) -> boolean",
          "True when any argument is true; stops at the first that is.",
          "or(1 > 2, true)",
          "TRUE  (boolean)"}},
        {"not", 1, 1, not_result, not_impl,
         {"not(a: boolean) -> boolean",
          "The negation of a boolean.",
          "not(true)",
          "FALSE  (boolean)"}},
    });
}

}  // namespace zerith
