/*
 * Decides whether an expression tree can run over whole columns, and runs it node by node over the
 * current window that RowColumns exposes. `pure` accepts scalar literals and variables, column
 * references other than [acc], unary operators, binary chains without "@", the four logic
 * built-ins, and casts of anything but a bare name, up to a depth limit. Runner handles the same
 * node kinds: literals and variables become constant vectors, columns come from RowColumns, and
 * kernels combine them. Any nullopt abandons the attempt. RowColumns caches one window vector per
 * column, invalidated by set_window. row_steps counts what the element road charges.
 */
#include "engine/bulk/row_expression.h"

#include "engine/bulk/kernels.h"
#include "engine/parser/left_spine.h"
#include "platform/ascii_case.h"

namespace zerith {

namespace {

// Deeper trees take the element road, which has its own guard.
constexpr int MAX_DEPTH = 48;

// Each name counts only when calls_builtin confirms that the call resolves to the built-in of that
// name.
constexpr std::string_view LOGIC_CALLS[] = {"not", "and", "or", "if"};

// A value of an argument-free type: what a vector can hold.
bool is_scalar(const Value& v) { return flat_kind(v) != 0; }

// Returns a pointer into the environment's map, or null when the name is unbound.
const Value* variable(const Identifier& id, const Environment& env) {
    auto it = env.variables.find(id.name);
    return it == env.variables.end() ? nullptr : &it->second;
}

bool is_logic_call(const Call& call, const Environment& env) {
    for (std::string_view name : LOGIC_CALLS)
        if (calls_builtin(call, name, env)) return true;
    return false;
}

// Depth grows by one per level of nesting; past MAX_DEPTH the expression is refused rather than
// recursed into.
bool pure(const Node& node, const Environment& env, int depth) {
    if (depth > MAX_DEPTH) return false;
    if (node.is<Literal>()) return is_scalar(node.as<Literal>().value);
    if (node.is<Identifier>()) {
        const Value* v = variable(node.as<Identifier>(), env);
        return v && is_scalar(*v);
    }
    // Any other column name passes here; whether it exists is settled only when Runner reads it
    // and gets null.
    if (node.is<ColumnRef>()) return ascii_lower(node.as<ColumnRef>().name) != "acc";
    if (node.is<UnaryOp>()) {
        return pure(*node.as<UnaryOp>().operand, env, depth + 1);
    }
    if (node.is<BinaryOp>()) {
        // A binary chain is walked as its leftmost operand plus each operator's right operand,
        // each at depth + 1, so a long chain adds one level, not one per operator.
        LeftSpine spine(node);
        for (size_t i = 0; i < spine.size(); ++i) {
            const auto& op = spine.applied(i).as<BinaryOp>();
            if (op.op == "@" || !pure(*op.right, env, depth + 1)) return false;
        }
        return pure(spine.leftmost(), env, depth + 1);
    }
    if (node.is<Call>()) {
        const auto& call = node.as<Call>();
        // Any call other than not, and, or or if (the built-ins) makes the tree impure.
        if (!is_logic_call(call, env)) return false;
        for (const auto& arg : call.args)
            if (!pure(*arg, env, depth + 1)) return false;
        return true;
    }
    if (node.is<Cast>()) {
        // A cast of a name may name an enum variant.
        const auto& cast = node.as<Cast>();
        return !cast.value->is<Identifier>() && pure(*cast.value, env, depth + 1);
    }
    return false;
}

// Evaluates one expression tree over the current window. The root and `result` are kept so that
// only the root chain's final kernel may append into `result`.
class Runner {
public:
    // A decimal kernel at the root of `root` may append its rows to `result`.
    Runner(const Environment& env, RowColumns& columns, const Node& root, TypedVector* result)
        : env_(env), columns_(columns), root_(&root), result_(result) {}

    std::optional<VectorPtr> run(const Node& node) {
        // Literals and variables become constant vectors of the current window's length.
        if (node.is<Literal>()) return constant(node.as<Literal>().value);
        if (node.is<Identifier>()) {
            const Value* v = variable(node.as<Identifier>(), env_);
            if (!v) return std::nullopt;
            return constant(*v);
        }
        if (node.is<ColumnRef>()) {
            // An unknown column gives null, which fails the run.
            VectorPtr column = columns_.read(node.as<ColumnRef>().name);
            if (!column) return std::nullopt;
            return column;
        }
        if (node.is<UnaryOp>()) {
            auto operand = run(*node.as<UnaryOp>().operand);
            if (!operand) return std::nullopt;
            return wrap(unary_kernel(node.as<UnaryOp>().op, **operand));
        }
        if (node.is<BinaryOp>()) return chain(node);
        if (node.is<Call>()) return call(node.as<Call>());
        if (node.is<Cast>()) {
            auto operand = run(*node.as<Cast>().value);
            if (!operand) return std::nullopt;
            return wrap(cast_kernel(node.as<Cast>().target, **operand));
        }
        return std::nullopt;
    }

private:
    std::optional<VectorPtr> constant(const Value& v) {
        auto vector = TypedVector::of_constant(v, columns_.window_rows());
        if (!vector) return std::nullopt;
        return std::make_shared<TypedVector>(std::move(*vector));
    }

    // The operand for a kernel, spare when this runner holds the only reference
    // (an intermediate result, not a column's window).
    static TypedVector& handed(const VectorPtr& v) {
        v->spare = v.use_count() == 1;
        return *v;
    }

    // A kernel's result; a result that copied a spare operand is not spare
    // itself until handed on, so the mark never leaves the runner.
    static std::optional<VectorPtr> wrap(std::optional<TypedVector> v) {
        if (!v) return std::nullopt;
        v->spare = false;
        return std::make_shared<TypedVector>(std::move(*v));
    }

    // Left to right: the accumulator is replaced by each kernel's output. The loop stops early
    // once it becomes nullopt, whether from the leftmost operand or from a kernel.
    std::optional<VectorPtr> chain(const Node& node) {
        LeftSpine spine(node);
        auto acc = run(spine.leftmost());
        for (size_t i = 0; acc && i < spine.size(); ++i) {
            const auto& op = spine.applied(i).as<BinaryOp>();
            auto right = run(*op.right);
            if (!right) return std::nullopt;
            // For a root of `[x] * 2 + 1`, only the `+ 1` kernel receives `result`. A chain nested
            // under a cast or call never does.
            TypedVector* result = &node == root_ && i + 1 == spine.size() ? result_ : nullptr;
            acc = wrap(binary_kernel(op.op, handed(*acc), handed(*right), result));
        }
        return acc;
    }

    std::optional<VectorPtr> call(const Call& call) {
        std::vector<VectorPtr> args;
        for (const auto& arg : call.args) {
            auto v = run(*arg);
            if (!v) return std::nullopt;
            args.push_back(std::move(*v));
        }
        // Wrong arity for not() or if() fails the run instead of guessing.
        if (call.name == "not") return args.size() == 1 ? wrap(not_kernel(*args[0])) : std::nullopt;
        if (call.name == "if")
            return args.size() == 3 ? wrap(select_kernel(*args[0], *args[1], *args[2])) : std::nullopt;
        // The remaining name, and() or or() (the only others pure admits), is folded pairwise left
        // to right: and(a, b, c) is (a and b) and c, and a single argument is returned as it is.
        if (args.empty()) return std::nullopt;
        VectorPtr acc = args[0];
        for (size_t i = 1; i < args.size(); ++i) {
            auto joined = wrap(logic_kernel(call.name == "and", *acc, *args[i]));
            if (!joined) return std::nullopt;
            acc = std::move(*joined);
        }
        return acc;
    }

    const Environment& env_;
    RowColumns& columns_;
    const Node* root_;
    TypedVector* result_;
};

}  // namespace

// The element is already a vector, so column 0 is its gathered slot and windows are sliced from
// it.
RowColumns::RowColumns(VectorPtr element, size_t rows)
    : rows_(rows), window_rows_(rows), gathered_{std::move(element)}, windows_(1), current_(1) {}

// The element's gathered slot starts empty, so windows are read from the cells' lanes.
RowColumns::RowColumns(const Cells& element)
    : rows_(element.size()), window_rows_(rows_), element_cells_(&element), gathered_(1), windows_(1), current_(1) {}

// One gathered, window and current slot per table column; gathered slots fill only for boxed
// columns that are read.
RowColumns::RowColumns(const Table& table)
    : rows_(table.row_count()),
      window_rows_(rows_),
      table_(&table),
      gathered_(table.columns.size()),
      windows_(table.columns.size()),
      current_(table.columns.size()) {}

// Clearing `current_` makes each column rebuild its window on its next read.
void RowColumns::set_window(size_t offset, size_t count) {
    offset_ = offset;
    window_rows_ = count;
    std::fill(current_.begin(), current_.end(), 0);
}

// Within one window, repeated reads of a column return the same vector. When the window spans all
// rows of a gathered column, that column itself is returned without a copy.
VectorPtr RowColumns::window_of(size_t column) {
    VectorPtr& window = windows_[column];
    if (current_[column]) return window;
    current_[column] = 1;
    const VectorPtr& whole = gathered_[column];
    if (whole && offset_ == 0 && window_rows_ == rows_) return window = whole;
    // The last window's buffers, unless a result still holds them.
    if (!window || window.use_count() > 1) window = std::make_shared<TypedVector>();
    // A gathered column is sliced; otherwise the window is read straight from the column's cells.
    if (whole) *window = whole->slice(offset_, window_rows_);
    else window->read_cells(cells_of(column), offset_, window_rows_);
    return window;
}

std::optional<size_t> RowColumns::column_index(std::string_view name) const {
    if (!table_) return std::nullopt;
    std::string lowered = ascii_lower(name);
    // Row scopes keep the last of two columns whose names differ only in case.
    for (size_t c = table_->schema.size(); c-- > 0;)
        if (ascii_lower(table_->schema[c].first) == lowered) return c;
    return std::nullopt;
}

VectorPtr RowColumns::read(std::string_view name) {
    // Without a table, only `_` (in any case) names something, the element in slot 0.
    if (!table_) return ascii_lower(name) == "_" ? window_of(0) : nullptr;
    auto c = column_index(name);
    if (!c) return nullptr;
    const Cells& cells = *table_->columns[*c];
    // A boxed column is gathered whole once and kept across windows; a failed gather fails the
    // read.
    if (cells.lane() == CellLane::Boxed && !gathered_[*c]) {
        auto vector = TypedVector::gather(cells.values());
        if (!vector) return nullptr;
        gathered_[*c] = std::make_shared<TypedVector>(std::move(*vector));
    }
    return window_of(*c);
}

// True only when the name matches and the environment's lookup of it agrees with what the built-in
// table holds for that name.
bool calls_builtin(const Call& call, std::string_view name, const Environment& env) {
    if (call.name != name) return false;
    const SpecMap& builtins = *builtin_functions();
    auto it = builtins.find(call.name);
    return it != builtins.end() && env.functions.find(call.name) == it->second;
}

bool is_pure_row_expression(const Node& expression, const Environment& env) { return pure(expression, env, 0); }

// A binary chain counts 1 for the whole chain, plus its leftmost operand, plus each right operand.
// With leaves counting one each, `[x] + 1 + 2` gives 1 + 1 + 1 + 1 = 4. Other nodes count 1 plus
// their children.
uint64_t row_steps(const Node& expression) {
    if (expression.is<BinaryOp>()) {
        LeftSpine spine(expression);
        uint64_t steps = 1 + row_steps(spine.leftmost());
        for (size_t i = 0; i < spine.size(); ++i) steps += row_steps(*spine.applied(i).as<BinaryOp>().right);
        return steps;
    }
    uint64_t steps = 1;
    for_each_child(expression.data, [&](const NodePtr& child) {
        if (child) steps += row_steps(*child);
    });
    return steps;
}

// A fresh Runner per call, rooted at `expression`, so `result` can only reach the top chain's last
// kernel.
std::optional<VectorPtr> run_row_expression(const Node& expression, const Environment& env, RowColumns& columns,
                                            TypedVector* result) {
    return Runner(env, columns, expression, result).run(expression);
}

}  // namespace zerith
