/*
 * Turns fn, struct, enum and impl statements into function-table entries. register_declaration
 * dispatches through declaration_entries, which inserts each new entry and returns what was added
 * so the caller can also collect it. A function goes through build_function_spec: its name must be
 * free, annotations resolved, no self-call and no captured variables, and its body is typed
 * against the parameters and accepted by the return annotation. The resulting spec pairs
 * argument_rule, the checker's rule, with body_runner, which evaluates the body. impl blocks
 * rename each method 'Struct::name' via as_method and insert the methods one at a time.
 */
#include "engine/user_functions/declarations.h"

#include <algorithm>

#include "engine/evaluator/evaluator.h"
#include "engine/evaluator/names.h"
#include "engine/user_functions/annotations.h"

namespace zerith {

namespace {

// check_function_name_free is reused only for its variable check, since the function clash is
// already answered here.
Result<void> check_new_type_name(const std::string& name, const FunctionTable& functions, const TypeMap& variables,
                                 uint64_t position) {
    // A type taking a function's name is told so in words of its own.
    if (functions.contains(name)) return fail_with(quote_name(name) + " already exists.", position);
    return check_function_name_free(name, functions, variables.contains(name), position);
}

// Every name from variables_in that isn't a parameter is gathered into one comma-separated list,
// so a single error reports all the captures.
Result<void> check_no_captures(const FnDef& def) {
    std::string found;
    for (const auto& name : variables_in(*def.body)) {
        bool is_param = std::any_of(def.params.begin(), def.params.end(),
                                    [&](const FnParameter& p) { return p.name == name; });
        if (!is_param) found += (found.empty() ? "" : ", ") + name;
    }
    if (found.empty()) return {};
    return fail_with("Function bodies cannot capture outer variables yet; found: " + found + ".", def.position);
}

// Runs against the table as it was at the declaration, so later declarations
// stay invisible and a function can never reach itself.
EagerImpl body_runner(const FnDef& def, const FunctionTable& functions) {
    std::vector<std::string> names;
    for (const auto& p : def.params) names.push_back(p.name);
    // The table is copied into a shared const snapshot, so every call of this function runs
    // against the same declaration-time table.
    auto captured = std::make_shared<const FunctionTable>(functions);
    return [captured, names = std::move(names), body = def.body](std::vector<Value>& args) -> Result<Value> {
        // Each call gets a fresh environment with only the parameters bound, so outer variables
        // are unreachable at run time as well.
        Environment env{{}, *captured};
        // Binding stops at the shorter of names and args, and the arguments are moved out of the
        // caller's vector.
        for (size_t i = 0; i < names.size() && i < args.size(); ++i)
            env.variables.insert_or_assign(names[i], std::move(args[i]));
        auto value = evaluate_node_inner(*body, env, nullptr);
        // Errors from the body are stamped with the body's position.
        if (!value) return std::unexpected(at_position(std::move(value).error(), body->position));
        return value;
    };
}

// Anything that isn't an enum marker is described as a function.
std::string entry_kind(const FunctionSpec& spec) { return spec.is_enum_marker() ? "an enum type" : "a function"; }

// Needs a first parameter named self. The copy gets the qualified name, and every flat Self in its
// parameter and return types is replaced by the struct type. The self annotation must then resolve
// to exactly the struct type, so both 'self: Self' and 'self: Point' pass, while 'self: int'
// fails. A failed resolution is reported with this message rather than validate_annotation's.
Result<FnDef> as_method(const FnDef& method, const std::string& struct_name, const Type& struct_type,
                        const FunctionTable& functions) {
    if (method.params.empty())
        return fail_with(method.name + "() needs a 'self: Self' parameter to be a method of " + struct_name + ".",
                         method.position);
    const FnParameter& first = method.params.front();
    if (first.name != "self")
        return fail_with("A method's first parameter must be named 'self', not " + quote_name(first.name) + ".",
                         first.position);
    FnDef copy = method;
    copy.name = struct_name + "::" + method.name;
    for (auto& p : copy.params) p.type = substitute_self(p.type, struct_type);
    copy.return_type = substitute_self(copy.return_type, struct_type);
    // `self: Point` names the struct as well as `Self` does.
    auto self_type = validate_annotation(copy.params.front().type, "parameter \"self\"", first.position, functions);
    if (!self_type || !(*self_type == struct_type))
        return fail_with(method.name + "()'s 'self' must be typed 'Self' (i.e. " + struct_type.text() + "), got " +
                             copy.params.front().type.text() + ".",
                         first.position);
    return copy;
}

}  // namespace

// Checks positions up to the shorter of the args and the declared types, using accepts_type, and
// reports the first mismatch. Positions in the message are 1-based, and the parameter's name is
// added in parentheses when params has one. For example, a second argument of the wrong type for
// parameter qty is reported as "argument 2 (qty)".
ResultTypeFn argument_rule(std::string name, std::vector<std::string> params, std::vector<Type> types, Type result) {
    return [name = std::move(name), params = std::move(params), types = std::move(types),
            result = std::move(result)](const std::vector<Type>& args, const Call& call) -> Result<Type> {
        for (size_t i = 0; i < args.size() && i < types.size(); ++i) {
            if (accepts_type(types[i], args[i])) continue;
            const std::string named = i < params.size() ? " (" + params[i] + ")" : "";
            return std::unexpected(fail(call, name + "() argument " + std::to_string(i + 1) + named + " must be " +
                                                  types[i].text() + ", got " + args[i].text() + "."));
        }
        return result;
    };
}

// A function clash is reported before a variable clash.
Result<void> check_function_name_free(const std::string& name, const FunctionTable& functions, bool is_variable,
                                      std::optional<uint64_t> position) {
    if (functions.contains(name)) return fail_with("Function " + quote_name(name) + " already exists.", position);
    if (is_variable)
        return fail_with(quote_name(name) + " is already a variable name; it can't also be declared here.", position);
    return {};
}

Result<SpecPtr> build_function_spec(const FnDef& def, const FunctionTable& functions, const TypeMap& variables) {
    TRY_VOID(check_function_name_free(def.name, functions, variables.contains(def.name), def.position));
    std::vector<Type> param_types;
    std::vector<std::string> param_names;
    // Holds only the parameters, which is all the body may name since captures are rejected below.
    TypeMap scope;
    for (const auto& p : def.params) {
        TRY(Type t, validate_annotation(p.type, "parameter " + quote_name(p.name), def.position, functions));
        scope.insert_or_assign(p.name, t);
        param_types.push_back(std::move(t));
        param_names.push_back(p.name);
    }
    TRY(Type result, validate_annotation(def.return_type, "return", def.position, functions));
    // Checked before the body is typed, while the function's own name is still absent from the
    // table.
    if (calls_function(*def.body, def.name))
        return fail_with("Recursive functions are not supported yet.", def.position);
    TRY_VOID(check_no_captures(def));
    TRY(Type body, check_types(*def.body, scope, functions, nullptr));
    // The body's type must be accepted by the declared result, under the same rule applied to
    // arguments.
    if (!accepts_type(result, body))
        return fail_with(def.name + "() declares return type " + result.text() + ", but its body returns " +
                             body.text() + ".",
                         def.position);
    auto count = static_cast<uint32_t>(def.params.size());
    Type signature = Type::function(param_types, result);
    SpecPtr spec = new_eager(def.name, count, count, argument_rule(def.name, std::move(param_names), param_types, result),
                             body_runner(def, functions));
    return with_signature(*spec, std::move(signature));
}

// Field annotations are resolved before the struct is inserted, so a field can't name the struct
// itself. The marker is inserted only after every field passes.
Result<SpecPtr> register_struct(const StructDef& def, FunctionTable& functions, const TypeMap& variables) {
    TRY_VOID(check_new_type_name(def.name, functions, variables, def.position));
    std::vector<std::pair<std::string, Type>> fields;
    for (const auto& field : def.fields) {
        TRY(Type t, validate_annotation(field.type, "field " + quote_name(field.name), def.position, functions));
        fields.emplace_back(field.name, std::move(t));
    }
    SpecPtr marker = new_struct(def.name, std::move(fields));
    functions.set(def.name, marker);
    return marker;
}

Result<SpecPtr> register_enum(const EnumDef& def, FunctionTable& functions, const TypeMap& variables) {
    TRY_VOID(check_new_type_name(def.name, functions, variables, def.position));
    SpecPtr marker = new_enum(def.name, def.variants);
    functions.set(def.name, marker);
    return marker;
}

// The target must already exist as a struct marker. Methods are built in order, and each is
// inserted as soon as it passes, so a method may call an earlier one in the block but not a later
// one. A failure midway leaves the earlier methods in the table. A method name already present,
// for example from an earlier impl block, is rejected by check_function_name_free.
Result<SpecMap> register_impl(const ImplBlock& block, FunctionTable& functions, const TypeMap& variables) {
    SpecPtr target = functions.find(block.target);
    if (!target)
        return fail_with("Unknown struct " + quote_name(block.target) + ". Declare it with 'struct " + block.target +
                             " { ... }' before its impl block.",
                         block.position);
    if (!target->is_struct_marker())
        return fail_with(quote_name(block.target) + " is " + entry_kind(*target) +
                             ", not a struct — only a struct can have an impl block.",
                         block.position);
    Type struct_type = *marker_type(*target);
    SpecMap added;
    for (const auto& method : block.methods) {
        TRY(FnDef def, as_method(method, block.target, struct_type, functions));
        TRY(SpecPtr spec, build_function_spec(def, functions, variables));
        // Inserted at once so the block's later methods can call it.
        functions.set(def.name, spec);
        added.insert_or_assign(def.name, std::move(spec));
    }
    return added;
}

namespace {

// Function specs are inserted here because build_function_spec leaves insertion to its caller; the
// struct, enum and impl registrars insert their own entries. Any other statement yields an empty
// map.
Result<SpecMap> declaration_entries(const Statement& statement, FunctionTable& functions, const TypeMap& variables) {
    if (const auto* def = std::get_if<FnDef>(&statement)) {
        TRY(SpecPtr spec, build_function_spec(*def, functions, variables));
        functions.set(def->name, spec);
        return SpecMap{{def->name, std::move(spec)}};
    }
    if (const auto* def = std::get_if<StructDef>(&statement)) {
        TRY(SpecPtr marker, register_struct(*def, functions, variables));
        return SpecMap{{def->name, std::move(marker)}};
    }
    if (const auto* def = std::get_if<EnumDef>(&statement)) {
        TRY(SpecPtr marker, register_enum(*def, functions, variables));
        return SpecMap{{def->name, std::move(marker)}};
    }
    if (const auto* block = std::get_if<ImplBlock>(&statement)) return register_impl(*block, functions, variables);
    return SpecMap{};
}

}  // namespace

// declared may be null; added entries are moved into it, replacing entries of the same name.
Result<void> register_declaration(const Statement& statement, FunctionTable& functions, SpecMap* declared,
                                  const TypeMap& variables) {
    TRY(SpecMap added, declaration_entries(statement, functions, variables));
    if (declared)
        for (auto& [name, spec] : added) declared->insert_or_assign(name, std::move(spec));
    return {};
}

}  // namespace zerith
