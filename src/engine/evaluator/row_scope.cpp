/*
 * Rewrites call syntax before it is checked or run, and gives the checker the names a row scope
 * holds. Substitution copies a closure body, replacing its parameter names with slot references
 * ("_", "acc", "%i") whose depth grows by one inside each per-row argument of a row-scoped call,
 * and leaves nodes without renames shared. resolve_lambda_row_scope_arg uses it to turn a
 * row-scoped call's closure into a row expression, and with_parameter_slots to make a closure body
 * read its arguments from parameter slots. resolve_struct_schema_arg replaces a struct name with a
 * schema text, and rewrite_call tries that before the closure rewrite.
 */
#include "engine/evaluator/row_scope.h"

#include "platform/ascii_case.h"
#include "engine/evaluator/nesting_guard.h"
#include "engine/evaluator/row_frame.h"
#include "engine/parser/left_spine.h"

namespace zerith {

namespace {

using Renames = std::vector<std::pair<std::string, RowSlot>>;  // parameter -> the slot it reads, at depth 0

// Holds the function table by reference, so a Substitution must not outlive the table it was made
// with.
struct Substitution {
    const FunctionTable& functions;
    // Parameters that share a name with a function are not renamed where
    // called: the call reaches the function, as it does in a checked body.
    bool calls_reach_functions = false;

    // The parameter's slot name at this depth, when the name is a renamed parameter.
    std::optional<std::string> find(const Renames& renames, const std::string& name, size_t depth) const {
        // A linear search in which the first matching entry wins, so the order in which renames
        // are pushed decides which slot a repeated name reads.
        for (const auto& [param, slot] : renames)
            if (param == name) return slot_name({slot.kind, static_cast<uint32_t>(depth), slot.index});
        return std::nullopt;
    }

    Result<std::vector<NodePtr>> all(const std::vector<NodePtr>& nodes, const Renames& renames, size_t depth) const {
        std::vector<NodePtr> out;
        out.reserve(nodes.size());
        for (const auto& n : nodes) {
            TRY(NodePtr s, rebuild(n, renames, depth));
            out.push_back(std::move(s));
        }
        return out;
    }

    // The per-row arguments of a row-scoped call run one row scope further in,
    // whether they are written as closures or as row expressions.
    bool opens_row_scope(const Call& call, size_t index) const {
        SpecPtr spec = functions.find(call.name);
        // Every argument from row_scope_from on counts as per-row, not only the one at that index.
        return spec && spec->row_scope_from && index >= *spec->row_scope_from;
    }

    Result<NodePtr> call(const Node& node, const Call& c, const Renames& renames, size_t depth) const {
        Call out{c.name, {}, c.position};
        // Calling a renamed parameter, e.g. a closure held in it, calls through its slot name
        // instead, unless calls_reach_functions is set and a function of that name exists.
        if (!(calls_reach_functions && functions.contains(c.name))) {
            if (auto slot = find(renames, c.name, depth)) out.name = std::move(*slot);
        }
        for (size_t i = 0; i < c.args.size(); ++i) {
            // Per-row arguments are rebuilt one depth further in, so an outer parameter read there
            // gets a "^1" more than it has outside.
            TRY(NodePtr arg, rebuild(c.args[i], renames, opens_row_scope(c, i) ? depth + 1 : depth));
            out.args.push_back(std::move(arg));
        }
        return make_node(std::move(out), node.position);
    }

    Result<NodePtr> closure(const Node& node, const Closure& c, const Renames& renames, size_t depth) const {
        Renames visible;
        for (const auto& rename : renames) {
            bool hidden = false;
            // A parameter of the inner closure with the same name hides the outer rename, so its
            // body keeps that identifier.
            for (const auto& p : c.params) hidden = hidden || p.name == rename.first;
            if (!hidden) visible.push_back(rename);
        }
        // The depth is unchanged because a closure call runs in the level it was made in, adding
        // no row level.
        TRY(NodePtr body, rebuild(c.body, visible, depth));
        return make_node(Closure{c.params, std::move(body)}, node.position);
    }

    Result<NodePtr> binary_chain(const NodePtr& root, const Renames& renames, size_t depth) const {
        // Walking the left spine iteratively keeps long chains such as a + b + c + ... from
        // recursing once per operator on the left side; the leftmost operand is rebuilt first,
        // then each right operand in turn, rebuilding left-associated nodes.
        LeftSpine spine(*root);
        TRY(NodePtr acc, rebuild(spine.applied(0).as<BinaryOp>().left, renames, depth));
        for (size_t i = 0; i < spine.size(); ++i) {
            const Node& op_node = spine.applied(i);
            const auto& op = op_node.as<BinaryOp>();
            TRY(NodePtr right, rebuild(op.right, renames, depth));
            acc = make_node(BinaryOp{op.op, std::move(acc), std::move(right)}, op_node.position);
        }
        return acc;
    }

    Result<NodePtr> rebuild(const NodePtr& n, const Renames& renames, size_t depth) const {
        NestingGuard guard;
        // Each nested rebuild holds a guard, so a tree nested too deeply fails with a positioned
        // error instead of recursing further.
        if (guard.too_deep()) return fail_with(std::string(NESTED_TOO_DEEPLY), n->position);
        const Node& nd = *n;
        return std::visit(
            [&](const auto& v) -> Result<NodePtr> {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, Identifier>) {
                    if (auto slot = find(renames, v.name, depth)) return make_node(ColumnRef(std::move(*slot)), nd.position);
                    // An identifier that is not a renamed parameter is returned as the same node,
                    // not copied.
                    return n;
                } else if constexpr (std::is_same_v<T, Literal> || std::is_same_v<T, ColumnRef>) {
                    // Existing column references are kept as written, so a bracketed name is never
                    // renamed.
                    return n;
                } else if constexpr (std::is_same_v<T, UnaryOp>) {
                    TRY(NodePtr operand, rebuild(v.operand, renames, depth));
                    return make_node(UnaryOp{v.op, std::move(operand)}, nd.position);
                } else if constexpr (std::is_same_v<T, BinaryOp>) {
                    return binary_chain(n, renames, depth);
                } else if constexpr (std::is_same_v<T, Call>) {
                    return call(nd, v, renames, depth);
                } else if constexpr (std::is_same_v<T, Cast>) {
                    TRY(NodePtr value, rebuild(v.value, renames, depth));
                    return make_node(Cast{std::move(value), v.target, v.written_target}, nd.position);
                } else if constexpr (std::is_same_v<T, MethodCall>) {
                    TRY(NodePtr receiver, rebuild(v.receiver, renames, depth));
                    TRY(std::vector<NodePtr> args, all(v.args, renames, depth));
                    return make_node(MethodCall{std::move(receiver), v.method, std::move(args)}, nd.position);
                } else if constexpr (std::is_same_v<T, StructLiteral>) {
                    StructLiteral out{v.name, {}};
                    for (const auto& [name, value] : v.fields) {
                        TRY(NodePtr s, rebuild(value, renames, depth));
                        out.fields.emplace_back(name, std::move(s));
                    }
                    return make_node(std::move(out), nd.position);
                } else if constexpr (std::is_same_v<T, Match>) {
                    Match out;
                    TRY(out.subject, rebuild(v.subject, renames, depth));
                    for (const auto& arm : v.arms) {
                        TRY(NodePtr pattern, rebuild(arm.pattern, renames, depth));
                        TRY(NodePtr body, rebuild(arm.body, renames, depth));
                        out.arms.push_back({std::move(pattern), std::move(body)});
                    }
                    if (v.default_arm) {
                        TRY(out.default_arm, rebuild(v.default_arm, renames, depth));
                    }
                    return make_node(std::move(out), nd.position);
                } else {
                    // Every alternative not matched above goes through closure().
                    return closure(nd, v, renames, depth);
                }
            },
            nd.data);
    }
};

// The type names a struct field may have to serve as a table schema; the list also builds the
// error message.
const char* const TABLE_COLUMN_TYPES[] = {"text",     "int",      "decimal", "boolean",  "duration",
                                          "date",     "datetime", "time",    "currency", "tonnage",
                                          "percent",  "char",     "container", "complex"};

bool is_table_column_type(const Type& t) {
    // A type with arguments is never a column type, even if its name is listed.
    if (t.has_args()) return false;
    for (const char* name : TABLE_COLUMN_TYPES)
        if (t.name == name) return true;
    return false;
}

}  // namespace

Result<TypeMap> row_scope_types(const Type& first_arg, const std::string& function, const Type* accumulator,
                                uint64_t position, const TypeMap* enclosing) {
    // Names from an enclosing scope come in one level deeper, and the names set below override
    // them.
    TypeMap types = enclosing ? seen_one_level_in(*enclosing) : TypeMap();
    // A table type with arguments gives one name per labelled argument; unlabelled ones are
    // skipped and no "_" is added.
    if (first_arg.name == "table" && first_arg.has_args()) {
        // Keyed by lower-cased labels, as row references are looked up at run time.
        for (const auto& arg : first_arg.arg_list())
            if (arg.label) types.insert_or_assign(ascii_lower(*arg.label), arg.type);
        return types;
    }
    static const char* const ELEMENT_FUNCTIONS[] = {"filter", "reduce", "sort", "map", "any", "all"};
    bool element_function = false;
    for (const char* name : ELEMENT_FUNCTIONS) element_function = element_function || function == name;
    bool sequence = first_arg.name == "lazy" || first_arg.name == "array" || first_arg.name == "column";
    // Only the listed functions over a lazy, array or column type with exactly one type argument
    // get "_" as that element type, and "acc" only when an accumulator type is passed.
    if (element_function && sequence && first_arg.arg_list().size() == 1) {
        types.insert_or_assign("_", first_arg.element());
        if (accumulator) types.insert_or_assign("acc", *accumulator);
        return types;
    }
    return fail_with(function + "()'s first argument must be a table.", position);
}

Result<std::optional<Call>> resolve_lambda_row_scope_arg(const Call& call, const FunctionSpec& spec,
                                                         const FunctionTable& functions) {
    // No row-scoped position, an argument missing there or a non-closure argument leaves the call
    // unchanged (nullopt).
    if (!spec.row_scope_from) return std::optional<Call>();
    size_t index = *spec.row_scope_from;
    if (index >= call.args.size() || !call.args[index]->is<Closure>()) return std::optional<Call>();
    const Node& node = *call.args[index];
    const auto& closure = node.as<Closure>();
    size_t count = closure.params.size();
    // Closures at index 0 or 1 take one parameter, the element; from index 2 on they take one or
    // two, the first reading the accumulator and the second the element, e.g. |a, x| a + x becomes
    // acc + _.
    bool single = index < 2;
    if (single ? count != 1 : (count < 1 || count > 2))
        return fail_with(spec.name + "()'s closure takes " + (single ? "exactly 1 parameter" : "1 or 2 parameters") +
                             ", not " + std::to_string(count) + ".",
                         node.position);
    for (const auto& param : closure.params) {
        // Any annotation is rejected, since the parameter's type comes from the row scope.
        if (param.annotation)
            return fail_with(spec.name + "()'s closure parameter " + quote_name(param.name) +
                                 " takes its type from context here; remove the ': " + param.annotation->text() +
                                 "' annotation.",
                             param.position);
    }
    Renames renames;
    if (single) {
        renames.emplace_back(closure.params[0].name, RowSlot{RowSlot::Kind::Element});
    } else {
        renames.emplace_back(closure.params[0].name, RowSlot{RowSlot::Kind::Accumulator});
        if (count == 2) renames.emplace_back(closure.params[1].name, RowSlot{RowSlot::Kind::Element});
    }
    Substitution substitution{functions};
    // Depth 0 because the body runs in the row scope the call opens; with calls_reach_functions
    // false, a parameter named like a function is still renamed where called.
    TRY(NodePtr body, substitution.rebuild(closure.body, renames, 0));
    Call rewritten = call;
    // The closure argument is replaced by its rewritten body, so the call now carries a row
    // expression.
    rewritten.args[index] = std::move(body);
    return std::optional<Call>(std::move(rewritten));
}

Result<NodePtr> with_parameter_slots(const Closure& closure, size_t base, const FunctionTable& functions) {
    Renames renames;
    // A name given twice reads the later argument.
    for (size_t i = closure.params.size(); i-- > 0;)
        renames.emplace_back(closure.params[i].name,
                             RowSlot{RowSlot::Kind::Parameter, 0, static_cast<uint32_t>(base + i)});
    // Here a call of a parameter name that is also a function reaches the function, as in a
    // checked body.
    return Substitution{functions, true}.rebuild(closure.body, renames, 0);
}

Result<std::optional<Call>> resolve_struct_schema_arg(const Call& call, size_t index, const FunctionTable& functions) {
    // Only a bare identifier naming a struct marker is rewritten; anything else leaves the call
    // unchanged.
    if (index >= call.args.size() || !call.args[index]->is<Identifier>()) return std::optional<Call>();
    const Node& node = *call.args[index];
    const std::string& name = node.as<Identifier>().name;
    SpecPtr spec = functions.find(name);
    if (!spec || !spec->is_struct_marker()) return std::optional<Call>();
    std::string schema;
    for (const auto& [field, type] : std::get<StructShape>(*spec->shape).fields) {
        if (!is_table_column_type(type)) {
            std::string allowed;
            for (const char* t : TABLE_COLUMN_TYPES) allowed += (allowed.empty() ? "" : ", ") + std::string(t);
            return fail_with(name + "'s field " + quote_name(field) + " is " + type.text() +
                                 ", which a table column can't hold. Every field used as a table schema must be one "
                                 "of: " + allowed + ".",
                             node.position);
        }
        // Fields join as name:type, e.g. "x:decimal, y:decimal"; only the type name is written,
        // which is enough because types with arguments were rejected above.
        schema += (schema.empty() ? "" : ", ") + field + ":" + type.name;
    }
    Call rewritten = call;
    rewritten.args[index] = make_node(Literal{Value::text(std::move(schema))}, node.position);
    return std::optional<Call>(std::move(rewritten));
}

Result<std::optional<Call>> rewrite_call(const Call& call, const FunctionSpec& spec, const FunctionTable& functions) {
    // The schema is argument 0 of table and argument 1 of load.
    if (call.name == "table" || call.name == "load") {
        TRY(std::optional<Call> rewritten, resolve_struct_schema_arg(call, call.name == "table" ? 0 : 1, functions));
        // A call whose schema was rewritten is returned as is, without also trying the closure
        // rewrite.
        if (rewritten) return rewritten;
    }
    return resolve_lambda_row_scope_arg(call, spec, functions);
}

}  // namespace zerith
