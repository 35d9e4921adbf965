/*
 * Evaluates syntax-tree nodes against an environment of variables and functions and an optional
 * row scope. Every node passes through evaluate_node, which tags errors with the node's position,
 * and evaluate_node_inner, which guards nesting depth, charges one work step and dispatches by
 * node kind. Several nodes keep caches filled on first use: a variable's frame index, a resolved
 * operator rule, a rewritten row-scoped call. Later runs of the same tree then skip those
 * look-ups, and a kept operator rule is used only when the operand kinds match the ones it was
 * kept for.
 */
#include "engine/evaluator/evaluator.h"

#include "engine/casts/casts.h"
#include "engine/error/work_meter.h"
#include "engine/evaluator/closure.h"
#include "engine/evaluator/names.h"
#include "engine/evaluator/nesting_guard.h"
#include "engine/evaluator/row_frame.h"
#include "engine/evaluator/row_scope.h"
#include "engine/operators/operator_registry.h"
#include "engine/parser/left_spine.h"
#include "engine/values/collection.h"

namespace zerith {

namespace {

Result<Value> evaluate_identifier(const Identifier& id, const Environment& env) {
    // The stored index is a hint for find; when the variable turns up elsewhere in this frame, the
    // new index is stored for the next evaluation.
    const uint32_t hinted = id.slot.load();
    if (auto it = env.variables.find(id.name, hinted); it != env.variables.end()) {
        if (const auto found = static_cast<uint32_t>(it - env.variables.begin()); found != hinted) id.slot.store(found);
        return it->second;
    }
    // A name that is not a variable may be a function with a signature, which becomes a function
    // value, or a type marker, which becomes a type value.
    if (SpecPtr spec = env.functions.find(id.name)) {
        if (spec->signature)
            return Value(std::make_shared<const FunctionValue>(FunctionValue{*spec->signature, spec}));
        if (auto type = marker_type(*spec)) return Value::type(*type);
    }
    return fail_with("Unknown variable " + quote_name(id.name) + ".");
}

Result<Value> evaluate_column_ref(const ColumnRef& ref, const RowScope* row) {
    if (!row) return fail_with("Row reference [" + ref.name + "] used outside row scope.");
    if (const Value* value = row->find(ref)) return *value;
    return fail_with("Unknown column " + quote_name(ref.name) + " in row scope.");
}

// Operator nodes keep the rule they resolved for flat operand kinds; values
// of any other type resolve through the registry every time.
Result<Value> evaluate_unary(const UnaryOp& op, const Environment& env, const RowScope* row) {
    TRY(Value operand, evaluate_node(*op.operand, env, row));
    // A kind of zero means the value is not flat; a kept rule is used only for a flat operand of
    // the same kind.
    uint32_t kind = flat_kind(operand);
    if (const OperatorRule* known = op.rule.get(); known && kind && known->left_kind == kind)
        return known->unary(operand);
    Type type = type_of(operand);
    auto rule = resolve_unary(op.op, type);
    if (!rule) return fail_with("Unary operator " + quote_name(op.op) + " not defined for " + type.text() + ".");
    // Only a rule with a direct implementation is kept, with zero as the unused right kind.
    if (kind && rule->direct) op.rule.offer(OperatorRule{kind, 0, nullptr, rule->direct});
    return (*rule->func)(operand);
}

// "=" and "<>" ask the "=" rule first, so their nodes keep that rule, and
// only when it answered; a pair it has no answer for goes on to the
// operator's own rule, which such a node never keeps.
Result<Value> apply_binary(const BinaryOp& op, const Value& left, const Value& right) {
    // A kept rule on "=" or "<>" is the "=" rule, so its answer is negated for "<>". Example: `1
    // <> 2` has the "=" rule give false, and (false == false) yields true.
    bool equality = is_equality(op.op);
    uint32_t left_kind = flat_kind(left);
    uint32_t right_kind = flat_kind(right);
    bool flat = left_kind && right_kind;
    if (const OperatorRule* known = op.rule.get();
        known && flat && known->left_kind == left_kind && known->right_kind == right_kind) {
        if (!equality) return known->apply(left, right);
        TRY(Value same, known->apply(left, right));
        return Value((same.is<bool>() && same.as<bool>()) == (op.op == "="));
    }
    if (equality) {
        // The slot is offered only when both operands are flat. An empty answer means "=" has no
        // rule for this pair, and evaluation goes on to the operator's own rule.
        TRY(std::optional<bool> same, equals(left, right, flat ? &op.rule : nullptr));
        if (same) return Value(op.op == "=" ? *same : !*same);
    }
    Type left_type = type_of(left);
    Type right_type = type_of(right);
    auto rule = resolve_binary(op.op, left_type, right_type);
    if (!rule)
        return fail_with("Binary operator " + quote_name(op.op) + " not defined for " + left_type.text() + " and " +
                         right_type.text() + ".");
    // Equality operators never keep their own rule here, so a kept rule on them is always the "="
    // rule.
    if (flat && !equality && rule->direct)
        op.rule.offer(OperatorRule{left_kind, right_kind, rule->direct, nullptr, rule->swapped});
    return (*rule->func)(left, right);
}

// Left-nested chains (a + b + c + ...) are walked down their left spine and
// folded in a loop, so thirty thousand terms need no deeper stack than two.
// Operands stay in their results and the one result is returned, so no
// value is moved more than once.
Result<Value> evaluate_binary(const Node& node, const Environment& env, const RowScope* row) {
    LeftSpine spine(node);
    Result<Value> acc = evaluate_node(spine.leftmost(), env, row);
    // The loop stops at the first failure, whether in a right operand or in applying the operator.
    for (size_t i = 0; acc && i < spine.size(); ++i) {
        const Node& op_node = spine.applied(i);
        const auto& op = op_node.as<BinaryOp>();
        Result<Value> right = evaluate_node(*op.right, env, row);
        if (!right) {
            // A right operand's error already carries that operand's position from evaluate_node,
            // so it is passed on unchanged.
            acc = std::unexpected(std::move(right).error());
            break;
        }
        acc = apply_binary(op, *acc, *right);
        // A failure of the operator itself is placed at the operator node of that step in the
        // chain.
        if (!acc) acc = std::unexpected(at_position(std::move(acc).error(), op_node.position));
    }
    return acc;
}

Result<std::vector<Value>> evaluate_args(const std::vector<NodePtr>& args, const Environment& env,
                                         const RowScope* row) {
    std::vector<Value> values;
    values.reserve(args.size());
    for (const auto& arg : args) {
        TRY(Value v, evaluate_node(*arg, env, row));
        values.push_back(std::move(v));
    }
    return values;
}

Result<Value> call_eager(const FunctionSpec& spec, std::vector<Value>& args) {
    const auto* eager = std::get_if<std::shared_ptr<const EagerImpl>>(&spec.implementation);
    // Only eager implementations can be called with evaluated arguments; a lazy one here is
    // reported as an internal error.
    if (!eager) return fail_with("Internal error: a function value holds a lazy implementation.");
    return (**eager)(args);
}

// The call with its closure argument made a row expression, kept on the node;
// null when the call has no closure there.
Result<const Call*> row_scoped_call(const Call& call, const FunctionSpec& spec, const FunctionTable& functions) {
    // The rewritten call is cached on the node and returned as the kept copy, so later calls skip
    // the rewrite.
    if (const Call* known = call.row_scoped.get()) return known;
    TRY(std::optional<Call> rewritten, resolve_lambda_row_scope_arg(call, spec, functions));
    if (!rewritten) return nullptr;
    return call.row_scoped.offer(std::move(*rewritten));
}

Result<Value> evaluate_call(const Call& call, const Environment& env, const RowScope* row) {
    if (SpecPtr spec = env.functions.find(call.name)) {
        // Calls that take a row-scoped closure are rewritten once and cached; any other rewrite is
        // computed on each evaluation and not kept.
        if (spec->row_scope_from) {
            TRY(const Call* rewritten, row_scoped_call(call, *spec, env.functions));
            // The rewritten call is evaluated again from the top, so its own spec look-up and
            // rewriting apply to it.
            if (rewritten) return evaluate_call(*rewritten, env, row);
        } else {
            TRY(std::optional<Call> rewritten, rewrite_call(call, *spec, env.functions));
            if (rewritten) return evaluate_call(*rewritten, env, row);
        }
        if (const auto* lazy = std::get_if<std::shared_ptr<const LazyImpl>>(&spec->implementation))
            return (**lazy)(call.args, env, &evaluate_node, row);
        TRY(std::vector<Value> args, evaluate_args(call.args, env, row));
        return call_eager(*spec, args);
    }
    const Value* callee = nullptr;
    // Without a function of that name, a variable is tried first and then a row column, so a
    // variable shadows a column of the same name.
    if (auto it = env.variables.find(call.name); it != env.variables.end()) {
        callee = &it->second;
    } else if (row) {
        callee = row->find(std::string_view(call.name));
    }
    if (!callee || !callee->is<std::shared_ptr<const FunctionValue>>())
        return fail_with("Unknown function: " + call.name + "().");
    SpecPtr spec = callee->as<std::shared_ptr<const FunctionValue>>()->spec;
    TRY(std::vector<Value> args, evaluate_args(call.args, env, row));
    return call_eager(*spec, args);
}

Result<Value> evaluate_enum_variant(const FunctionSpec& marker, const std::string& variant) {
    // A variant's index is its position in the enum's declared list.
    const auto& variants = std::get<EnumShape>(*marker.shape).variants;
    for (size_t i = 0; i < variants.size(); ++i) {
        if (variants[i] == variant)
            return Value(std::make_shared<const EnumValue>(
                EnumValue{marker.name, variant, static_cast<uint32_t>(i)}));
    }
    return fail_with(quote_name(marker.name) + " has no variant " + quote_name(variant) + ".");
}

// Lower-case targets first read a struct field or a table column.
std::optional<Result<Value>> read_member(const Value& value, const std::string& target) {
    if (value.is<std::shared_ptr<const StructValue>>()) {
        for (const auto& [name, field] : value.as<std::shared_ptr<const StructValue>>()->fields)
            if (name == target) return Result<Value>(field);
    } else if (value.is<std::shared_ptr<const Table>>()) {
        const Table& table = *value.as<std::shared_ptr<const Table>>();
        for (size_t i = 0; i < table.schema.size(); ++i) {
            // Columns match regardless of case: each column name is lower-cased and compared with
            // the target.
            if (ascii_lower(table.schema[i].first) != target) continue;
            auto column = Column::make(table.schema[i].first, table.columns[i], table.schema[i].second);
            if (!column) return Result<Value>(std::unexpected(std::move(column).error()));
            return Result<Value>(make_value(std::move(*column)));
        }
    }
    return std::nullopt;
}

Result<Value> evaluate_cast(const Cast& cast, const Environment& env, const RowScope* row) {
    // A cast whose value names an enum marker selects a variant by the target as written; the
    // identifier itself is never evaluated.
    if (cast.value->is<Identifier>()) {
        SpecPtr spec = env.functions.find(cast.value->as<Identifier>().name);
        if (spec && spec->is_enum_marker()) return evaluate_enum_variant(*spec, cast.written_target);
    }
    TRY(Value value, evaluate_node(*cast.value, env, row));
    // An all-upper-case written target skips member reads and goes straight to conversions; a
    // member read that finds nothing also falls through to them.
    if (!is_all_upper(cast.written_target)) {
        if (auto member = read_member(value, cast.target)) return std::move(*member);
    }
    if (value.is<std::shared_ptr<const EnumValue>>() && cast.target == "int")
        return Value::integer(value.as<std::shared_ptr<const EnumValue>>()->index);
    if (value.is<std::shared_ptr<const Column>>() && cast.target == "array") {
        const Column& column = *value.as<std::shared_ptr<const Column>>();
        // The array shares the column's cells: nothing is copied or boxed.
        TRY(Array array, Array::make(column.cells, column.element_type));
        return make_value(std::move(array));
    }
    std::string type_text = type_of(value).text();
    // Conversions are looked up by the value's type text and the target name.
    const CastRule* rule = lookup_cast(type_text, cast.target);
    if (!rule) return fail_with("Cannot cast " + type_text + " to " + cast.target + ".");
    return rule->convert(value);
}

Result<Value> evaluate_method(const MethodCall& method, const Environment& env, const RowScope* row) {
    TRY(Value receiver, evaluate_node(*method.receiver, env, row));
    // Methods are registered as the receiver type's name, "::" and the method name; the receiver
    // becomes the first argument.
    SpecPtr spec = env.functions.find(type_of(receiver).name + "::" + method.method);
    if (!spec) return fail_with("No method " + quote_name(method.method) + " on this value.");
    TRY(std::vector<Value> args, evaluate_args(method.args, env, row));
    args.insert(args.begin(), std::move(receiver));
    return call_eager(*spec, args);
}

Result<Value> evaluate_struct_literal(const StructLiteral& literal, const Environment& env, const RowScope* row) {
    SpecPtr spec = env.functions.find(literal.name);
    if (!spec) return fail_with("Unknown struct type " + quote_name(literal.name) + ".");
    if (!spec->is_struct_marker()) return fail_with(quote_name(literal.name) + " is not a struct type.");
    std::vector<std::pair<std::string, Value>> written;
    for (const auto& [name, node] : literal.fields) {
        TRY(Value v, evaluate_node(*node, env, row));
        written.emplace_back(name, std::move(v));
    }
    auto result = std::make_shared<StructValue>();
    result->name = literal.name;
    // Fields are taken in the struct's declared order, not the written order, and written fields
    // the struct does not declare are dropped.
    for (const auto& [field, type] : std::get<StructShape>(*spec->shape).fields) {
        const Value* found = nullptr;
        for (const auto& [name, v] : written)
            if (name == field) found = &v;  // a field written twice keeps its last value
        if (!found) return fail_with(literal.name + "{...} is missing field " + quote_name(field) + ".");
        result->fields.emplace_back(field, *found);
    }
    return Value(std::shared_ptr<const StructValue>(std::move(result)));
}

Result<Value> evaluate_match(const Node& node, const Environment& env, const RowScope* row) {
    const auto& match = node.as<Match>();
    TRY(Value subject, evaluate_node(*match.subject, env, row));
    // Arms are tried in order, and each pattern is evaluated only once the arms before it have
    // failed to match.
    for (const auto& arm : match.arms) {
        TRY(Value pattern, evaluate_node(*arm.pattern, env, row));
        auto same = equals(subject, pattern);
        if (!same) return std::unexpected(at_position(std::move(same).error(), arm.pattern->position));
        // An empty answer means "=" has no rule for the subject and pattern types, which is an
        // error at the pattern.
        if (!*same)
            return fail_with("'=' is not defined for " + type_of(subject).text() + " and " +
                                 type_of(pattern).text() + ".",
                             arm.pattern->position);
        if (**same) return evaluate_node(*arm.body, env, row);
    }
    if (match.default_arm) return evaluate_node(*match.default_arm, env, row);
    return fail_with(
        "No arm of this match matched, and it has no '_' catch-all. This should be unreachable — check_types "
        "is supposed to prove every case is covered before allowing that. Please report this as a bug.",
        node.position);
}

}  // namespace

Result<std::optional<bool>> equals(const Value& a, const Value& b, const OperatorRuleSlot* keep) {
    // Enum values are compared by name, variant and index without consulting the registry.
    if (a.is<std::shared_ptr<const EnumValue>>() && b.is<std::shared_ptr<const EnumValue>>()) {
        const auto& x = *a.as<std::shared_ptr<const EnumValue>>();
        const auto& y = *b.as<std::shared_ptr<const EnumValue>>();
        return std::optional<bool>(x.enum_name == y.enum_name && x.variant == y.variant && x.index == y.index);
    }
    auto rule = resolve_binary("=", type_of(a), type_of(b));
    // An empty answer tells the caller no "=" rule exists, which differs from a false comparison.
    if (!rule) return std::optional<bool>();
    // The resolved rule is kept in the caller's slot only if it has a direct implementation.
    if (keep && rule->direct) keep->offer(OperatorRule{flat_kind(a), flat_kind(b), rule->direct, nullptr, rule->swapped});
    TRY(Value result, (*rule->func)(a, b));
    // A rule result that is not a boolean counts as unequal.
    return std::optional<bool>(result.is<bool>() && result.as<bool>());
}

Result<Value> evaluate_node_inner(const Node& node, const Environment& env, const RowScope* row) {
    detail::ThreadState& thread = detail::this_thread();  // one look-up for the guard and the step
    NestingGuard guard(thread);
    // Depth is checked before the step is charged, so a node that is too deep costs no step.
    if (guard.too_deep()) return fail_with(std::string(NESTED_TOO_DEEPLY));
    TRY_VOID(charge_step(thread));
    return std::visit(
        [&](const auto& n) -> Result<Value> {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, Literal>) return n.value;
            else if constexpr (std::is_same_v<T, Identifier>) return evaluate_identifier(n, env);
            else if constexpr (std::is_same_v<T, ColumnRef>) return evaluate_column_ref(n, row);
            else if constexpr (std::is_same_v<T, UnaryOp>) return evaluate_unary(n, env, row);
            else if constexpr (std::is_same_v<T, BinaryOp>) return evaluate_binary(node, env, row);
            else if constexpr (std::is_same_v<T, Call>) return evaluate_call(n, env, row);
            else if constexpr (std::is_same_v<T, Cast>) return evaluate_cast(n, env, row);
            else if constexpr (std::is_same_v<T, MethodCall>) return evaluate_method(n, env, row);
            else if constexpr (std::is_same_v<T, StructLiteral>) return evaluate_struct_literal(n, env, row);
            else if constexpr (std::is_same_v<T, Match>) return evaluate_match(node, env, row);
            else return make_closure(n, env, row);
        },
        node.data);
}

Result<Value> evaluate_node(const Node& node, const Environment& env, const RowScope* row) {
    // One named result on every path, so it is returned without a move.
    auto result = evaluate_node_inner(node, env, row);
    if (!result) result = std::unexpected(at_position(std::move(result).error(), node.position));
    return result;
}

}  // namespace zerith
