// Function descriptions and the session function table.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/parser/syntax_tree.h"
#include "engine/values/value.h"
#include "engine/values/variable_frame.h"

namespace zerith {

struct FunctionSpec;
using SpecPtr = std::shared_ptr<const FunctionSpec>;
using SpecMap = std::unordered_map<std::string, SpecPtr>;

// A session's function table: the shared, read-only built-in map plus the
// entries a session declared on top of it. Copying a table copies only the
// session's own entries, so a fresh table per call costs nothing.
class FunctionTable {
public:
    FunctionTable() = default;
    explicit FunctionTable(std::shared_ptr<const SpecMap> base) : base_(std::move(base)) {}
    // Every run copies a table; one without entries of its own copies no
    // hash buckets (an empty map's copy would allocate them all the same).
    FunctionTable(const FunctionTable& other) : base_(other.base_) {
        if (!other.own_.empty()) own_ = other.own_;
    }
    FunctionTable(FunctionTable&&) = default;
    FunctionTable& operator=(const FunctionTable& other) {
        if (this != &other) *this = FunctionTable(other);
        return *this;
    }
    FunctionTable& operator=(FunctionTable&&) = default;

    // The entry under an exact name, or null.
    SpecPtr find(const std::string& name) const;
    bool contains(const std::string& name) const { return find(name) != nullptr; }
    void set(const std::string& name, SpecPtr spec) { own_[name] = std::move(spec); }
    // Entries added on top of the built-ins.
    const SpecMap& own_entries() const { return own_; }

private:
    std::shared_ptr<const SpecMap> base_;
    SpecMap own_;
};
// What [name] reads inside row-scoped functions (engine/evaluator/row_frame.h).
class RowScope;

struct Environment {
    VariableFrame variables;
    FunctionTable functions;
};

// The evaluator, handed to the lazy built-ins (which sit below it).
using EvaluateCallback = Result<Value> (*)(const Node&, const Environment&, const RowScope*);
using EagerImpl = std::function<Result<Value>(std::vector<Value>&)>;
using LazyImpl = std::function<Result<Value>(const std::vector<NodePtr>&, const Environment&,
                                             const EvaluateCallback&, const RowScope*)>;
using ResultTypeFn = std::function<Result<Type>(const std::vector<Type>&, const Call&)>;

struct StructShape { std::vector<std::pair<std::string, Type>> fields; };
struct EnumShape { std::vector<std::string> variants; };
using TypeShape = std::variant<StructShape, EnumShape>;

// What the language reference and the session's help show for a built-in.
// The texts are literals in the registration tables, so views are safe.
struct FunctionDoc {
    std::string_view signature;    // "round(x: number, digits: int) -> decimal"
    std::string_view description;  // one line
    std::string_view example;      // a call that runs on its own
    std::string_view result;       // what the example renders to
    std::string_view family = {};  // the reference section; set by the table
};

struct FunctionSpec {
    std::string name;
    uint32_t min_args = 0;
    std::optional<uint32_t> max_args;
    std::variant<std::shared_ptr<const EagerImpl>, std::shared_ptr<const LazyImpl>> implementation;
    std::shared_ptr<const ResultTypeFn> result_type;
    std::optional<uint32_t> row_scope_from;
    std::optional<TypeShape> shape;
    std::optional<Type> signature;
    FunctionDoc doc;

    ~FunctionSpec();
    bool is_lazy() const { return implementation.index() == 1; }
    bool is_struct_marker() const { return shape && std::holds_alternative<StructShape>(*shape); }
    bool is_enum_marker() const { return shape && std::holds_alternative<EnumShape>(*shape); }
};

SpecPtr new_eager(std::string name, uint32_t min_args, std::optional<uint32_t> max_args,
                  ResultTypeFn result_type, EagerImpl impl, FunctionDoc doc = {});
SpecPtr new_lazy(std::string name, uint32_t min_args, std::optional<uint32_t> max_args,
                 ResultTypeFn result_type, LazyImpl impl,
                 std::optional<uint32_t> row_scope_from = std::nullopt, FunctionDoc doc = {});
SpecPtr new_struct(std::string name, std::vector<std::pair<std::string, Type>> fields);
SpecPtr new_enum(std::string name, std::vector<std::string> variants);
SpecPtr with_signature(const FunctionSpec& spec, Type signature);

// The process-wide built-in table, built once on first use.
const std::shared_ptr<const SpecMap>& builtin_functions();
// A fresh session table sharing the built-in specs.
FunctionTable default_functions();

// "exactly 1 argument", "between 1 and 2 arguments", "at least 1 argument".
std::string arity_text(const FunctionSpec& spec);

ResultTypeFn fixed_category(std::string type_name);
ExpressionError fail(const Call& call, std::string message);
inline std::string as_str(const Type& t) { return t.text(); }

}  // namespace zerith
