/*
 * Turns a closure expression into a function value. The body is type-checked against the
 * surrounding variables, the parameter types and any row columns. The variables it reads or calls
 * are copied into a private environment, and its body is rewritten to read parameters from
 * numbered slots. When the value is called, the parameters of any closure call it was made inside
 * are put before its own arguments, and the slotted body is evaluated in a row scope built from
 * them.
 */
#include "engine/evaluator/closure.h"

#include "engine/evaluator/evaluator.h"
#include "engine/evaluator/row_frame.h"
#include "engine/evaluator/row_scope.h"
#include "engine/evaluator/statements.h"
#include "engine/evaluator/type_checker.h"

namespace zerith {

namespace {

// Names of calls in the body: a call can reach a function value held in a
// variable (`let g = |y: int| y; |x: int| g(x)`), which must be captured too.
std::vector<std::string> called_names(const Node& body) {
    // Duplicate names are kept; capturing a name twice only reassigns the same entry.
    std::vector<std::string> names;
    // An explicit stack is used instead of recursion, so a deep body costs no call depth here.
    std::vector<const Node*> pending{&body};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        // Only the callee's name is recorded; its arguments are still pushed below as children and
        // searched too.
        if (node->is<Call>()) names.push_back(node->as<Call>().name);
        for_each_child(node->data, [&](const NodePtr& child) {
            if (child) pending.push_back(child.get());
        });
    }
    return names;
}

Result<NodePtr> slotted_body(const Closure& closure, size_t base, const FunctionTable& functions) {
    // The slotted body is cached on the closure node, but a cached body is reused only for the
    // same base, because its parameter slots are numbered from that base.
    if (const SlottedBody* known = closure.slotted.get(); known && known->base == base) return known->body;
    TRY(NodePtr body, with_parameter_slots(closure, base, functions));
    // The cache is filled only while empty, so a closure later made with another base never
    // replaces it and rebuilds its body on each make.
    if (!closure.slotted.get()) closure.slotted.offer(SlottedBody{base, body});
    return body;
}

}  // namespace

Result<Value> make_closure(const Closure& closure, const Environment& env, const RowScope* row) {
    TRY(std::vector<Type> param_types, closure_parameter_types(closure, env.functions));
    TypeMap static_env = static_types(env.variables);
    // Parameter types override an outer variable of the same name, so the body sees the parameter.
    for (size_t i = 0; i < param_types.size(); ++i) static_env.insert_or_assign(closure.params[i].name, param_types[i]);
    std::optional<TypeMap> row_types;
    if (row) row_types = row->types();
    // The check runs on every make, with row column types when the closure is made inside a row
    // scope.
    TRY(Type result, check_types(*closure.body, static_env, env.functions, row_types ? &*row_types : nullptr));

    auto captured = std::make_shared<Environment>();
    captured->functions = env.functions;
    // Names not found among the variables, such as built-in functions, are not copied.
    auto capture = [&](const std::string& name) {
        if (auto it = env.variables.find(name); it != env.variables.end())
            captured->variables.insert_or_assign(it->first, it->second);
    };
    for (const auto& name : variables_in(*closure.body)) capture(name);
    for (const auto& name : called_names(*closure.body)) capture(name);
    std::shared_ptr<const CapturedRowScope> captured_row = CapturedRowScope::of(row);
    // Parameters are slots after those of a closure call the closure is made in.
    const std::vector<Value>* beside = row ? row->parameters() : nullptr;
    // Example: made inside a closure call with two parameters, base is 2, so this closure's first
    // parameter is slot 2 and slots 0 and 1 hold the outer ones.
    size_t base = beside ? beside->size() : 0;
    TRY(NodePtr body, slotted_body(closure, base, env.functions));

    Type signature = Type::function(param_types, result);
    auto result_type = [param_types, result](const std::vector<Type>& args, const Call& call) -> Result<Type> {
        // Only positions present in both lists are compared.
        for (size_t i = 0; i < args.size() && i < param_types.size(); ++i) {
            if (!(args[i] == param_types[i]))
                return std::unexpected(fail(call, "closure argument " + std::to_string(i + 1) + " must be " +
                                                      param_types[i].text() + ", got " + args[i].text() + "."));
        }
        return result;
    };
    // Everything the call needs is held through shared pointers copied into the lambda, so the
    // function value stays usable after the environment it was made in is gone.
    auto impl = [captured, captured_row, body](std::vector<Value>& args) -> Result<Value> {
        const RowScope* made_in = captured_row ? captured_row->scope() : nullptr;
        std::vector<Value> all;
        if (const std::vector<Value>* beside = made_in ? made_in->parameters() : nullptr) {
            all = *beside;
            all.insert(all.end(), args.begin(), args.end());
        }
        // When the outer scope has no parameters, or they and the arguments are all empty, the
        // arguments themselves are the slots.
        RowScope scope = RowScope::for_call(made_in, all.empty() ? args : all);
        auto value = evaluate_node_inner(*body, *captured, &scope);
        // Errors from the body are tagged with the body's position.
        if (!value) return std::unexpected(at_position(std::move(value).error(), body->position));
        return value;
    };
    auto count = static_cast<uint32_t>(closure.params.size());
    SpecPtr spec = with_signature(*new_eager("<closure>", count, count, result_type, impl), signature);
    return Value(std::make_shared<const FunctionValue>(FunctionValue{signature, spec}));
}

}  // namespace zerith
