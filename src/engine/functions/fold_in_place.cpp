/*
 * Recognises reduce() bodies of the form concat(acc, ...) or extend(acc, x) and lets the fold
 * carry them out as in-place appends. of() inspects the body once. The body must call the built-in
 * itself, with this closure's accumulator as the first argument, and no other argument may read
 * the accumulator under any spelling. step() then runs once per element: it evaluates the other
 * arguments and appends them, or returns false so the caller evaluates the body normally.
 */
#include "engine/functions/fold_in_place.h"

#include "engine/functions/text_support.h"
#include "engine/values/collection.h"
#include "platform/ascii_case.h"

namespace zerith {

namespace {

// The accumulator as written in a body, at this closure's level ("acc") or
// one further out ("acc^1").
bool names_accumulator(std::string_view name) {
    // Matching ignores ASCII case, so "ACC" and "Acc^2" also count. Any "acc^" prefix, at any
    // depth, is treated as an accumulator.
    std::string lower = ascii_lower(name);
    return lower == "acc" || lower.starts_with("acc^");
}

bool is_accumulator(const Node& node) {
    if (!node.is<ColumnRef>()) return false;
    RowSlot slot = node.as<ColumnRef>().slot;
    // Only a resolved accumulator slot at depth 0 qualifies; an outer closure's accumulator is not
    // the value being appended to.
    return slot.kind == RowSlot::Kind::Accumulator && slot.depth == 0;
}

// True when the tree reads the accumulator anywhere, under any name.
bool reads_accumulator(const Node& root) {
    // An iterative depth-first walk with an explicit stack, so recursion depth does not grow with
    // the tree; it stops at the first hit.
    std::vector<const Node*> pending{&root};
    while (!pending.empty()) {
        const Node& node = *pending.back();
        pending.pop_back();
        if (node.is<ColumnRef>() && names_accumulator(node.as<ColumnRef>().name)) return true;
        if (node.is<Identifier>() && names_accumulator(node.as<Identifier>().name)) return true;
        // A call named acc also counts, so the check leans toward refusing the in-place path.
        if (node.is<Call>() && names_accumulator(node.as<Call>().name)) return true;
        for_each_child(node.data, [&](const NodePtr& child) {
            if (child) pending.push_back(child.get());
        });
    }
    return false;
}

}  // namespace

std::optional<FoldInPlace> FoldInPlace::of(const Node& body, const Environment& env) {
    if (!body.is<Call>()) return std::nullopt;
    const Call& call = body.as<Call>();
    Kind kind;
    // concat needs the accumulator plus at least one more argument; extend takes exactly one more.
    if (call.name == "concat" && call.args.size() >= 2) {
        kind = Kind::Concat;
    } else if (call.name == "extend" && call.args.size() == 2) {
        kind = Kind::Extend;
    } else {
        return std::nullopt;
    }
    // Only the built-in itself, not a session's own function of that name.
    if (env.functions.find(call.name) != builtin_functions()->at(call.name)) return std::nullopt;
    if (!is_accumulator(*call.args[0])) return std::nullopt;
    // If any later argument read the accumulator, appending in place could change what that
    // argument sees, so such bodies run as written.
    for (size_t i = 1; i < call.args.size(); ++i)
        if (reads_accumulator(*call.args[i])) return std::nullopt;
    return FoldInPlace(kind, call);
}

Result<bool> FoldInPlace::step(Value& accumulator, const Environment& env, const EvaluateCallback& evaluate,
                               const RowScope* scope) const {
    // An array is grown only when the fold's reference is its sole owner (use_count 1). A shared
    // array, or a Concat accumulator that is not text, returns false with nothing changed.
    bool text = kind_ == Kind::Concat && accumulator.is<std::string>();
    bool array = kind_ == Kind::Extend && accumulator.is<std::shared_ptr<const Array>>() &&
                 accumulator.as<std::shared_ptr<const Array>>().use_count() == 1;
    if (!text && !array) return false;
    std::vector<Value> more;
    for (size_t i = 1; i < call_->args.size(); ++i) {
        // All extra arguments are evaluated, in order, before anything is appended. On an error,
        // that argument's position is attached and the accumulator is still untouched.
        auto value = evaluate(*call_->args[i], env, scope);
        if (!value) return std::unexpected(at_position(std::move(value).error(), call_->args[i]->position));
        more.push_back(std::move(*value));
    }
    if (text) return concat_onto(std::get<std::string>(accumulator), more);
    // Held by the fold alone, so growing it in place is invisible to anyone.
    auto& target = const_cast<Array&>(*accumulator.as<std::shared_ptr<const Array>>());
    // extend has exactly one extra argument: an array contributes its elements, and any other
    // value is appended as a single element.
    if (more.front().is<std::shared_ptr<const Array>>()) {
        TRY_VOID(target.append(more.front().as<std::shared_ptr<const Array>>()->values()));
    } else {
        TRY_VOID(target.append(more));
    }
    return true;
}

}  // namespace zerith
