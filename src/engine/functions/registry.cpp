/*
 * Builds and looks up function specs. new_eager and new_lazy wrap an implementation and a
 * result-type function into a shared FunctionSpec, and markers stand for struct and enum type
 * names. builtin_functions assembles every family once into a shared read-only map, which a
 * FunctionTable searches after its own entries. The spec destructor releases nested
 * implementations one at a time, so long closure chains don't deepen the stack.
 */
#include "engine/functions/registry.h"

#include "engine/functions/aggregate.h"
#include "engine/functions/collection.h"
#include "engine/functions/core.h"
#include "engine/functions/datetime.h"
#include "engine/functions/format.h"
#include "engine/functions/higher_order.h"
#include "engine/functions/lazy.h"
#include "engine/functions/logic.h"
#include "engine/functions/math.h"
#include "engine/functions/minmax.h"
#include "engine/functions/numeric.h"
#include "engine/functions/table.h"
#include "engine/functions/table_verbs.h"
#include "engine/functions/text.h"

namespace zerith {

// A function's implementation can hold closures that hold further functions,
// so a chain built in a loop (lazy map steps, closures over closures) would be
// released by one recursion per link. Links are released one at a time here
// instead, so the stack stays flat however long the chain.
FunctionSpec::~FunctionSpec() {
    using Implementation = decltype(implementation);
    // The outermost release on this thread owns the queue; a plain pointer,
    // so releases during the exit of the process find nothing torn down.
    thread_local std::vector<Implementation>* pending = nullptr;
    // A release is already under way on this thread, so the implementation is handed to that queue
    // instead of being released here, and the nesting stops at this level.
    if (pending) {
        pending->push_back(std::move(implementation));
        return;
    }
    std::vector<Implementation> queue;
    queue.push_back(std::move(implementation));
    pending = &queue;
    // Destroying last at the end of each turn may destroy further specs. Their destructors find
    // pending set and append to this queue, so the loop runs until the whole chain is gone.
    while (!queue.empty()) {
        Implementation last = std::move(queue.back());
        queue.pop_back();
    }
    // Cleared so that the next outermost release on this thread starts its own queue.
    pending = nullptr;
}

SpecPtr FunctionTable::find(const std::string& name) const {
    // Own entries shadow the base; a name found in neither gives nullptr.
    if (auto it = own_.find(name); it != own_.end()) return it->second;
    if (base_) {
        if (auto it = base_->find(name); it != base_->end()) return it->second;
    }
    return nullptr;
}

SpecPtr new_eager(std::string name, uint32_t min_args, std::optional<uint32_t> max_args,
                  ResultTypeFn result_type, EagerImpl impl, FunctionDoc doc) {
    auto spec = std::make_shared<FunctionSpec>();
    spec->name = std::move(name);
    spec->min_args = min_args;
    spec->max_args = max_args;
    // The implementation and the result-type function are each held through a shared pointer to a
    // const value; shape and row_scope_from stay as constructed.
    spec->implementation = std::make_shared<const EagerImpl>(std::move(impl));
    spec->result_type = std::make_shared<const ResultTypeFn>(std::move(result_type));
    spec->doc = doc;
    return spec;
}

SpecPtr new_lazy(std::string name, uint32_t min_args, std::optional<uint32_t> max_args,
                 ResultTypeFn result_type, LazyImpl impl, std::optional<uint32_t> row_scope_from,
                 FunctionDoc doc) {
    auto spec = std::make_shared<FunctionSpec>();
    spec->name = std::move(name);
    spec->min_args = min_args;
    spec->max_args = max_args;
    spec->implementation = std::make_shared<const LazyImpl>(std::move(impl));
    spec->result_type = std::make_shared<const ResultTypeFn>(std::move(result_type));
    // This differs from new_eager only in row_scope_from and in the lazy implementation type.
    spec->row_scope_from = row_scope_from;
    spec->doc = doc;
    return spec;
}

namespace {

// Markers sit in the function table but can't be called; the checker reports
// the result-type message, the evaluator's guard should be unreachable.
SpecPtr new_marker(std::string name, TypeShape shape, std::string call_message,
                   std::string_view impl_message) {
    // Markers take no arguments, and their result-type function fails every call with
    // call_message, so the implementation only carries a message.
    auto spec = new_eager(
        name, 0, 0,
        [call_message](const std::vector<Type>&, const Call& call) -> Result<Type> {
            return std::unexpected(fail(call, call_message));
        },
        [impl_message](std::vector<Value>&) -> Result<Value> { return fail_with(std::string(impl_message)); });
    // The spec was created by new_eager just above and has no other owner yet, so setting its
    // shape through the cast reaches no other holder.
    std::const_pointer_cast<FunctionSpec>(spec)->shape = std::move(shape);
    return spec;
}

}  // namespace

SpecPtr new_struct(std::string name, std::vector<std::pair<std::string, Type>> fields) {
    // For a struct named Point, the message ends "build one with 'Point { field: value, ... }',
    // not a call."
    std::string message = quote_name(name) + " is a struct type; build one with '" + name +
                          " { field: value, ... }', not a call.";
    return new_marker(name, StructShape{std::move(fields)}, std::move(message),
                      "A struct type marker can't be called.");
}

SpecPtr new_enum(std::string name, std::vector<std::string> variants) {
    std::string message = quote_name(name) + " is an enum type; use '" + name + "::VARIANT', not a call.";
    return new_marker(name, EnumShape{std::move(variants)}, std::move(message),
                      "An enum type marker can't be called.");
}

SpecPtr with_signature(const FunctionSpec& spec, Type signature) {
    // The copy gets the new signature, and the original spec is left as it was.
    auto copy = std::make_shared<FunctionSpec>(spec);
    copy->signature = std::move(signature);
    return copy;
}

const std::shared_ptr<const SpecMap>& builtin_functions() {
    // Built once, on the first call, and shared read-only by every caller after that.
    static const std::shared_ptr<const SpecMap> table = [] {
        auto map = std::make_shared<SpecMap>();
        register_core(*map);
        // A later family replaces an earlier entry of the same name.
        register_numeric(*map);
        register_minmax(*map);
        register_aggregate(*map);
        register_logic(*map);
        register_table(*map);
        register_text(*map);
        register_collection(*map);
        register_math(*map);
        register_table_verbs(*map);
        register_datetime(*map);
        register_format(*map);
        register_higher_order(*map);
        register_lazy(*map);
        return std::shared_ptr<const SpecMap>(std::move(map));
    }();
    return table;
}

// Each table made here has the one shared built-in map as its base.
FunctionTable default_functions() { return FunctionTable(builtin_functions()); }

std::string arity_text(const FunctionSpec& spec) {
    auto plural = [](uint32_t n) { return n == 1 ? "" : "s"; };
    // Examples: min 1 and max 1 give "exactly 1 argument"; min 1 and max 2 give "between 1 and 2
    // arguments"; no max with min 2 gives "at least 2 arguments".
    if (spec.max_args && *spec.max_args == spec.min_args)
        return "exactly " + std::to_string(spec.min_args) + " argument" + plural(spec.min_args);
    if (spec.max_args)
        return "between " + std::to_string(spec.min_args) + " and " + std::to_string(*spec.max_args) +
               " arguments";
    return "at least " + std::to_string(spec.min_args) + " argument" + plural(spec.min_args);
}

ResultTypeFn fixed_category(std::string type_name) {
    // The type is built once, when the function is made, and returned whatever the arguments.
    return [type = Type::flat(std::move(type_name))](const std::vector<Type>&, const Call&) -> Result<Type> {
        return type;
    };
}

ExpressionError fail(const Call& call, std::string message) {
    // The error carries the call's position.
    return ExpressionError{std::move(message), call.position};
}

}  // namespace zerith
