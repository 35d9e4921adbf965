/*
 * Computes the static type of a parsed expression tree, or fails with a message at the offending
 * node's position. check_types builds a Checker over the variable types, the function table and an
 * optional row scope, then dispatches on the node's variant. Each Checker method checks its
 * children through check_types again, so the nesting guard sees every level. When the operand
 * types of an operator node are flat kinds, a resolved OperatorRule is offered on that node for
 * evaluation to reuse. Builtin calls with a row_scope_from open a row scope; closures pass the
 * current one on unchanged.
 */
#include "engine/evaluator/type_checker.h"

#include <algorithm>
#include <set>

#include "engine/casts/casts.h"
#include "platform/ascii_case.h"
#include "engine/evaluator/nesting_guard.h"
#include "engine/evaluator/row_scope.h"
#include "engine/parser/left_spine.h"
#include "engine/operators/operator_registry.h"
#include "engine/user_functions/annotations.h"

namespace zerith {

namespace {

struct Checker {
    const TypeMap& variables;
    const FunctionTable& functions;
    // Null outside any row or element expression, which makes every column reference fail.
    const TypeMap* row;

    Result<Type> check(const Node& node) const { return check_types(node, variables, functions, row); }

    static std::string label_of(const Type& t) { return label(t.text()); }

    Result<Type> identifier(const Node& node) const {
        const auto& name = node.as<Identifier>().name;
        // Variables are looked up before the function table, so a variable shadows a function of
        // the same name. A function with a signature then reads as a value of that function type.
        // A struct or enum marker reads as the flat type "type".
        if (auto it = variables.find(name); it != variables.end()) return it->second;
        if (SpecPtr spec = functions.find(name)) {
            if (spec->signature) return *spec->signature;
            if (spec->shape) return Type::flat("type");
        }
        return fail_with("Unknown variable " + quote_name(name) + ".", node.position);
    }

    Result<Type> column_ref(const Node& node) const {
        const auto& ref = node.as<ColumnRef>();
        const auto& name = ref.name;
        if (!row)
            return fail_with("[" + name +
                                 "] can only be used inside a row/element expression (filter()/extend()/sort() on a "
                                 "table, or map()/filter()/reduce()/any()/all()/sort() on an array or column).",
                             node.position);
        // The lookup uses the lowered name, while the message quotes the name as written.
        if (auto it = row->find(ref.lowered); it != row->end()) return it->second;
        return fail_with("Unknown column " + quote_name(name) + " in this row scope.", node.position);
    }

    // An operator node learns the rule its operand types resolved, when they
    // name flat kinds, so its first evaluation need not resolve it again.
    Result<Type> unary(const Node& node) const {
        const auto& op = node.as<UnaryOp>();
        TRY(Type operand, check(*op.operand));
        if (auto rule = resolve_unary(op.op, operand)) {
            // The rule is offered only when the operand has a flat kind and the resolved rule has
            // a direct function; the unary slot carries no right kind and no binary function.
            if (uint32_t kind = flat_kind_of(operand); kind && rule->direct)
                op.rule.offer(OperatorRule{kind, 0, nullptr, rule->direct});
            return rule->result;
        }
        return fail_with("Unary " + quote_name(op.op) + " cannot be applied to " + label_of(operand) + ".",
                         node.position);
    }

    Result<Type> combine(const BinaryOp& op, const Type& left, const Type& right, uint64_t position) const {
        // The evaluator settles "=" and "<>" by equality before any rule.
        bool equality = op.op == "=" || op.op == "<>";
        // Equality of a same-enum pair, or any pair "=" resolves for, is settled here and returns
        // early, so such nodes get no rule offered.
        if (equality) {
            if (auto same = equality_type(left, right, functions)) return *same;
        }
        if (auto rule = resolve_binary(op.op, left, right)) {
            uint32_t left_kind = flat_kind_of(left), right_kind = flat_kind_of(right);
            // Equality operators are never offered a rule, even when they reach resolve_binary;
            // the swapped flag is kept so the stored direct function can be applied the way the
            // rule was resolved.
            if (!equality && left_kind && right_kind && rule->direct)
                op.rule.offer(OperatorRule{left_kind, right_kind, rule->direct, nullptr, rule->swapped});
            return rule->result;
        }
        return fail_with(quote_name(op.op) + " is not defined for " + label_of(left) + " and " + label_of(right) + ".",
                         position);
    }

    // Left-nested chains are folded in a loop, as in the evaluator.
    Result<Type> binary(const Node& node) const {
        // A chain such as a + b - c is folded left to right from its leftmost operand. acc takes
        // the type of a, then of a + b, then of the whole chain, without recursing once per
        // operator.
        LeftSpine spine(node);
        TRY(Type acc, check(spine.leftmost()));
        for (size_t i = 0; i < spine.size(); ++i) {
            const Node& op_node = spine.applied(i);
            const auto& op = op_node.as<BinaryOp>();
            TRY(Type right, check(*op.right));
            TRY(acc, combine(op, acc, right, op_node.position));
        }
        return acc;
    }

    Result<Type> call_builtin(const Call& call, const FunctionSpec& spec) const {
        // A rewritten call is checked in place of the original, against the same spec.
        TRY(std::optional<Call> rewritten, rewrite_call(call, spec, functions));
        if (rewritten) return call_builtin(*rewritten, spec);
        auto count = call.args.size();
        // An absent max_args means no upper bound.
        if (count < spec.min_args || (spec.max_args && count > *spec.max_args))
            return fail_with(spec.name + "() requires " + arity_text(spec) + ".", call.position);
        // Arguments before scoped_from are checked in the surrounding scope; from it on, in the
        // row scope built from argument 0's type. Without row_scope_from, every argument is
        // checked in the surrounding scope.
        size_t scoped_from = spec.row_scope_from.value_or(count);
        std::vector<Type> types;
        for (size_t i = 0; i < count && i < scoped_from; ++i) {
            TRY(Type t, check(*call.args[i]));
            types.push_back(std::move(t));
        }
        // For example, three arguments with row_scope_from 2 check arguments 0 and 1 normally,
        // pass argument 1's type as the accumulator, and check argument 2 in the new scope. A
        // scoped_from of 0, or one at or past the count, opens no scope.
        if (scoped_from > 0 && scoped_from < count) {
            const Type* accumulator = scoped_from >= 2 ? &types[1] : nullptr;
            TRY(TypeMap scope, row_scope_types(types[0], spec.name, accumulator, call.position, row));
            for (size_t i = scoped_from; i < count; ++i) {
                TRY(Type t, check_types(*call.args[i], variables, functions, &scope));
                types.push_back(std::move(t));
            }
        }
        // The spec's result_type receives every argument's type, in order, plus the call itself.
        return (*spec.result_type)(types, call);
    }

    Result<Type> call_value(const Call& call, const Type& callee) const {
        auto signature = function_signature(callee);
        if (!signature) return fail_with("Unknown function: " + call.name + "().", call.position);
        // Calls through a function-typed value take exactly the declared parameter count.
        // Arguments are tested with accepts_type rather than strict equality, and a mismatch is
        // reported at that argument's position.
        if (call.args.size() != signature->params.size()) {
            auto n = signature->params.size();
            return fail_with(call.name + "() requires exactly " + std::to_string(n) + " argument" +
                                 (n == 1 ? "" : "s") + ".",
                             call.position);
        }
        for (size_t i = 0; i < call.args.size(); ++i) {
            TRY(Type arg, check(*call.args[i]));
            if (!accepts_type(signature->params[i], arg))
                return fail_with(call.name + "() argument " + std::to_string(i + 1) + " must be " +
                                     signature->params[i].text() + ", got " + arg.text() + ".",
                                 call.args[i]->position);
        }
        return signature->result;
    }

    Result<Type> call(const Node& node) const {
        const auto& call = node.as<Call>();
        // The function table is searched before variables here, the reverse of identifier(), so a
        // variable cannot shadow a table function when called. Row columns come last.
        if (SpecPtr spec = functions.find(call.name)) return call_builtin(call, *spec);
        if (auto it = variables.find(call.name); it != variables.end()) return call_value(call, it->second);
        if (row) {
            if (auto it = row->find(call.name); it != row->end()) return call_value(call, it->second);
        }
        return fail_with("Unknown function: " + call.name + "().", call.position);
    }

    static std::string uppercase_message(const std::string& written) {
        return "Cast targets must be uppercase: use '::" + ascii_upper(written) + "' instead of '::" + written + "'.";
    }

    Result<Type> cast(const Node& node) const {
        const auto& cast = node.as<Cast>();
        // Enum::Variant literals are settled first. The variant must match its written spelling
        // exactly, and the result is the enum's own flat type.
        if (cast.value->is<Identifier>()) {
            SpecPtr spec = functions.find(cast.value->as<Identifier>().name);
            if (spec && spec->is_enum_marker()) {
                const auto& variants = std::get<EnumShape>(*spec->shape).variants;
                if (std::find(variants.begin(), variants.end(), cast.written_target) != variants.end())
                    return Type::flat(spec->name);
                std::string available;
                for (const auto& v : variants) available += (available.empty() ? "" : ", ") + v;
                return fail_with(quote_name(spec->name) + " has no variant " + quote_name(cast.written_target) +
                                     ". Available: " + available + ".",
                                 node.position);
            }
        }
        TRY(Type value, check(*cast.value));
        // upper is true only when the target is written all in uppercase.
        bool upper = is_all_upper(cast.written_target);
        // A lowercase target on a type with labelled arguments reads a field, compared
        // case-insensitively. On a table it yields a one-argument column type. On any other type
        // outside the collection names it yields the labelled argument's type; arrays, columns and
        // matrices skip this.
        if (!upper && value.has_args()) {
            bool is_table = value.name == "table";
            bool is_collection = is_table || value.name == "array" || value.name == "column" || value.name == "matrix";
            if (is_table || !is_collection) {
                for (const auto& arg : value.arg_list()) {
                    if (!arg.label || ascii_lower(*arg.label) != cast.target) continue;
                    if (is_table) return Type("column", {arg});
                    return arg.type;
                }
            }
        }
        // A single-argument column cast to array becomes an array of its element type, whatever
        // the target's case.
        if (value.name == "column" && value.arg_list().size() == 1 && cast.target == "array")
            return Type::of("array", value.element());
        SpecPtr marker = functions.find(value.name);
        // An enum value may be cast only to int, and only with an uppercase target.
        if (marker && marker->is_enum_marker()) {
            if (!upper) return fail_with(uppercase_message(cast.written_target), node.position);
            if (cast.target == "int") return Type::flat("int");
            return fail_with("Cannot cast " + label_of(value) + " to " + cast.written_target + ".", node.position);
        }
        const CastRule* rule = lookup_cast(value.text(), cast.target);
        // An unknown cast is reported before the uppercase rule, so a bad target in lowercase gets
        // the "Cannot cast" message.
        if (!rule) return fail_with("Cannot cast " + label_of(value) + " to " + cast.target + ".", node.position);
        if (!upper) return fail_with(uppercase_message(cast.written_target), node.position);
        return rule->result;
    }

    Result<Type> method(const Node& node) const {
        const auto& method = node.as<MethodCall>();
        TRY(Type receiver, check(*method.receiver));
        // The lookup key joins the receiver's type name and the method name with "::".
        std::string key = receiver.name + "::" + method.method;
        SpecPtr spec = functions.find(key);
        if (!spec)
            return fail_with(label_of(receiver) + " has no method " + quote_name(method.method) + ".", node.position);
        std::vector<Type> types{receiver};
        for (const auto& arg : method.args) {
            TRY(Type t, check(*arg));
            types.push_back(std::move(t));
        }
        // The receiver counts as the first argument toward the spec's arity.
        if (types.size() < spec->min_args || (spec->max_args && types.size() > *spec->max_args))
            return fail_with(spec->name + "() requires " + arity_text(*spec) + ".", node.position);
        // result_type gets a Call carrying the key and the node's position but no argument nodes;
        // the argument types travel in types.
        return (*spec->result_type)(types, Call{key, {}, node.position});
    }

    Result<Type> struct_literal(const Node& node) const {
        const auto& literal = node.as<StructLiteral>();
        SpecPtr spec = functions.find(literal.name);
        if (!spec)
            return fail_with("Unknown struct type " + quote_name(literal.name) + ". Declare it first with 'struct " +
                                 literal.name + " { field: type, ... }'.",
                             node.position);
        if (!spec->is_struct_marker())
            return fail_with(quote_name(literal.name) + " is not a struct type.", node.position);
        const auto& declared = std::get<StructShape>(*spec->shape).fields;
        std::vector<std::pair<std::string, Type>> written;
        // Unknown fields are rejected in the order written, before the declared fields are
        // checked.
        for (const auto& [name, value] : literal.fields) {
            bool known = std::any_of(declared.begin(), declared.end(), [&](const auto& f) { return f.first == name; });
            if (!known)
                return fail_with(quote_name(literal.name) + " has no field " + quote_name(name) + ".", node.position);
            TRY(Type t, check(*value));
            written.emplace_back(name, std::move(t));
        }
        std::vector<TypeArg> args;
        for (const auto& [field, type] : declared) {
            const Type* found = nullptr;
            // If a field is written twice, the last one wins.
            for (const auto& [name, t] : written)
                if (name == field) found = &t;
            if (!found)
                return fail_with(literal.name + "{...} is missing field " + quote_name(field) + ".", node.position);
            // Field types must equal the declared ones exactly; accepts_type is not used here.
            if (!(*found == type))
                return fail_with(literal.name + "'s " + quote_name(field) + " field must be " + type.text() +
                                     ", got " + found->text() + ".",
                                 node.position);
            args.push_back({field, type});
        }
        // The type's arguments follow the declared order, so the same fields written in different
        // orders give equal types.
        return Type(literal.name, std::move(args));
    }

    // The first arm fixes the match's type, and every later arm or default must equal it exactly.
    static Result<void> check_arm_type(std::optional<Type>& current, const Type& arm, uint64_t position) {
        if (!current) {
            current = arm;
        } else if (!(*current == arm)) {
            return fail_with("A match's arms must all have the same type; got " + current->text() + " and " +
                                 arm.text() + ".",
                             position);
        }
        return {};
    }

    Result<Type> match(const Node& node) const {
        const auto& match = node.as<Match>();
        TRY(Type subject, check(*match.subject));
        std::optional<Type> current;
        std::set<std::string> covered;
        for (const auto& arm : match.arms) {
            TRY(Type pattern, check(*arm.pattern));
            // Each pattern must be comparable to the subject by equality_type, the same test "="
            // uses.
            if (!equality_type(subject, pattern, functions))
                return fail_with("This match's subject (" + subject.text() + ") can't be compared to this pattern (" +
                                     pattern.text() + ") with '='.",
                                 arm.pattern->position);
            if (arm.pattern->is<Cast>()) {
                const auto& cast = arm.pattern->as<Cast>();
                // Only a cast whose left side names the subject's type counts as covering a
                // variant. Covering the same variant twice is an error.
                if (cast.value->is<Identifier>() && cast.value->as<Identifier>().name == subject.name &&
                    !covered.insert(cast.written_target).second)
                    return fail_with(subject.text() + "::" + cast.written_target + " is already covered by an earlier arm.",
                                     arm.pattern->position);
            }
            TRY(Type body, check(*arm.body));
            TRY_VOID(check_arm_type(current, body, arm.body->position));
        }
        // With a default arm, coverage is not checked at all.
        if (match.default_arm) {
            TRY(Type fallback, check(*match.default_arm));
            TRY_VOID(check_arm_type(current, fallback, match.default_arm->position));
            return *current;
        }
        // Without a default, the subject must be an enum marker, and every variant must appear in
        // covered.
        SpecPtr marker = functions.find(subject.name);
        if (!marker || !marker->is_enum_marker())
            return fail_with("This match over " + subject.text() +
                                 " needs a '_ => …' arm — only a match over a session-declared enum, with every "
                                 "variant covered by a literal 'EnumName::Variant' pattern, can omit one.",
                             node.position);
        std::string missing;
        for (const auto& variant : std::get<EnumShape>(*marker->shape).variants)
            if (!covered.contains(variant)) missing += (missing.empty() ? "" : ", ") + variant;
        if (!missing.empty())
            return fail_with("This match over " + subject.text() + " doesn't cover every variant (missing: " + missing +
                                 "). Add a '_' arm, or add patterns for the rest.",
                             node.position);
        return *current;
    }

    Result<Type> closure(const Node& node) const {
        const auto& closure = node.as<Closure>();
        TRY(std::vector<Type> params, closure_parameter_types(closure, functions));
        // The body sees a copy of the variable types, with the parameters overriding outer names.
        // The current row scope is passed on unchanged.
        TypeMap inner = variables;
        for (size_t i = 0; i < params.size(); ++i) inner.insert_or_assign(closure.params[i].name, params[i]);
        TRY(Type body, check_types(*closure.body, inner, functions, row));
        return Type::function(params, body);
    }
};

}  // namespace

// Every parameter needs an annotation, and the first one without it fails the whole closure.
Result<std::vector<Type>> closure_parameter_types(const Closure& closure, const FunctionTable& functions) {
    std::vector<Type> params;
    for (const auto& param : closure.params) {
        if (!param.annotation)
            return fail_with("Closure parameter " + quote_name(param.name) + " needs a type annotation (" +
                                 param.name + ": type) — there's no argument type here to infer it from.",
                             param.position);
        TRY(Type type, validate_annotation(*param.annotation, "closure parameter " + quote_name(param.name),
                                           param.position, functions));
        params.push_back(std::move(type));
    }
    return params;
}

std::optional<Type> equality_type(const Type& left, const Type& right, const FunctionTable& functions) {
    // Two values of the same enum compare to boolean without any operator rule; every other pair
    // is decided by resolving "=".
    if (left == right) {
        SpecPtr marker = functions.find(left.name);
        if (marker && marker->is_enum_marker()) return Type::flat("boolean");
    }
    if (auto rule = resolve_binary("=", left, right)) return rule->result;
    return std::nullopt;
}

Result<Type> check_types(const Node& node, const TypeMap& variables, const FunctionTable& functions,
                         const TypeMap* row_scope) {
    // The guard is taken before any work, so each nested check_types call counts toward the depth
    // limit.
    NestingGuard guard;
    if (guard.too_deep()) return fail_with(std::string(NESTED_TOO_DEEPLY), node.position);
    Checker checker{variables, functions, row_scope};
    return std::visit(
        [&](const auto& n) -> Result<Type> {
            using T = std::decay_t<decltype(n)>;
            // Literals take their type from the value they hold; every node kind not listed before
            // the last branch goes to closure.
            if constexpr (std::is_same_v<T, Literal>) return type_of(n.value);
            else if constexpr (std::is_same_v<T, Identifier>) return checker.identifier(node);
            else if constexpr (std::is_same_v<T, ColumnRef>) return checker.column_ref(node);
            else if constexpr (std::is_same_v<T, UnaryOp>) return checker.unary(node);
            else if constexpr (std::is_same_v<T, BinaryOp>) return checker.binary(node);
            else if constexpr (std::is_same_v<T, Call>) return checker.call(node);
            else if constexpr (std::is_same_v<T, Cast>) return checker.cast(node);
            else if constexpr (std::is_same_v<T, MethodCall>) return checker.method(node);
            else if constexpr (std::is_same_v<T, StructLiteral>) return checker.struct_literal(node);
            else if constexpr (std::is_same_v<T, Match>) return checker.match(node);
            else return checker.closure(node);
        },
        node.data);
}

}  // namespace zerith
