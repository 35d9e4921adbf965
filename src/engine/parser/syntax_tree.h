// The syntax tree. Nodes are immutable once built and shared by reference
// count, which is indistinguishable from owning deep copies and makes copying
// a tree (into closures, function specs, rewritten calls) a pointer bump.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/parser/block_cache.h"
#include "engine/values/type_.h"
#include "engine/values/value.h"

namespace zerith {

struct Node;
using NodePtr = std::shared_ptr<const Node>;

// The rule an operator node resolved for the flat kinds (see flat_kind) of
// its operands, kept so later evaluations skip resolving it again: the
// registered function itself, called without any wrapper.
struct OperatorRule {
    uint32_t left_kind = 0;
    uint32_t right_kind = 0;  // 0 for a unary operator
    BinaryRule binary = nullptr;
    UnaryRule unary = nullptr;
    bool swapped = false;  // the mirror of a commutative rule, whose function takes its operands the other way

    Result<Value> apply(const Value& left, const Value& right) const {
        return swapped ? binary(right, left) : binary(left, right);
    }
};

// Filled once, by the first evaluation that works the value out; threads
// sharing the tree see either nothing or that value. A copied node starts empty.
template <class T>
class WriteOnce {
public:
    WriteOnce() = default;
    WriteOnce(const WriteOnce&) {}
    WriteOnce& operator=(const WriteOnce&) { return *this; }
    ~WriteOnce() {
        if (const T* kept = value_.load(std::memory_order_acquire)) release(kept);
    }

    const T* get() const { return value_.load(std::memory_order_acquire); }
    // The value kept: this one, or one another thread offered first.
    const T* offer(T value) const {
        if (const T* kept = get()) return kept;
        T* fresh = CachedAllocator<T>().allocate(1);
        try {
            new (fresh) T(std::move(value));
        } catch (...) {
            CachedAllocator<T>().deallocate(fresh, 1);
            throw;
        }
        const T* expected = nullptr;
        if (value_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return fresh;
        release(fresh);
        return expected;
    }

private:
    static void release(const T* kept) {
        kept->~T();
        CachedAllocator<T>().deallocate(const_cast<T*>(kept), 1);
    }

    mutable std::atomic<const T*> value_{nullptr};
};
using OperatorRuleSlot = WriteOnce<OperatorRule>;

// What a row reference [name] reads, decided when the node is made: the
// element or the accumulator some levels out ("_", "acc", "_^1", "acc^2", ...),
// a closure's parameter ("%0", "%1^2": closure bodies are rewritten to these
// names, which no source can spell), or a column of the innermost row.
struct RowSlot {
    enum class Kind : uint8_t { Column, Element, Accumulator, Parameter };
    Kind kind = Kind::Column;
    uint32_t depth = 0;
    uint32_t index = 0;  // of a parameter
};
// The slot a lower-case name stands for; a Column slot for any other name.
RowSlot row_slot_of(std::string_view lowered);
// The name of an element, accumulator or parameter slot: "_", "acc^2", "%1".
std::string slot_name(RowSlot slot);

// Where a node last found what it reads, kept so the next read looks there
// first and checks it. One word, so threads sharing the tree read a whole
// hint, or a stale one that fails its check. A copy starts empty.
template <class Word>
class Hint {
public:
    Hint() = default;
    Hint(const Hint&) {}
    Hint& operator=(const Hint&) { return *this; }

    Word load() const { return word_.load(std::memory_order_relaxed); }
    void store(Word word) const { word_.store(word, std::memory_order_relaxed); }

private:
    mutable std::atomic<Word> word_{0};
};
// The column a row reference found in the last table it met: the table
// scan's id and the index in one word.
using ColumnHint = Hint<uint64_t>;

struct Literal { Value value; };
// `slot`: the frame slot the name was last found in. The frames of one
// compiled program share their layout, so after the first read a variable
// is found at once; any other frame only costs the failed check.
struct Identifier { std::string name; Hint<uint32_t> slot{}; };
struct ColumnRef {
    std::string name;     // as written, for messages
    std::string lowered;  // what columns are matched against
    RowSlot slot;
    ColumnHint hint{};

    explicit ColumnRef(std::string written);
};
// op: "+", "-", or "!" (factorial)
struct UnaryOp { std::string op; NodePtr operand; OperatorRuleSlot rule{}; };
// op: + - * / // % @ ** <= >= <> < > =
struct BinaryOp { std::string op; NodePtr left; NodePtr right; OperatorRuleSlot rule{}; };
struct Call {
    std::string name;  // always lower case
    std::vector<NodePtr> args;
    uint64_t position = 0;
    // A row-scoped call with its closure rewritten to a row expression. The
    // rewrite depends on the built-ins alone, so it is made once per node,
    // and the rewritten nodes keep what they resolve from one row to the next.
    WriteOnce<Call> row_scoped{};
};
struct Cast { NodePtr value; std::string target; std::string written_target; };
struct MethodCall { NodePtr receiver; std::string method; std::vector<NodePtr> args; };
struct StructLiteral { std::string name; std::vector<std::pair<std::string, NodePtr>> fields; };
struct MatchArm { NodePtr pattern; NodePtr body; };
struct Match { NodePtr subject; std::vector<MatchArm> arms; NodePtr default_arm; /* may be null */ };
struct LambdaParam { std::string name; std::optional<Type> annotation; uint64_t position = 0; };
// A closure body with its parameters read from slots from `base` on.
struct SlottedBody {
    size_t base = 0;
    NodePtr body;
};
struct Closure {
    std::vector<LambdaParam> params;
    NodePtr body;
    // Made once per node; the base is the same wherever the node is evaluated.
    WriteOnce<SlottedBody> slotted{};
};

using NodeData = std::variant<Literal, Identifier, ColumnRef, UnaryOp, BinaryOp, Call, Cast,
                              MethodCall, StructLiteral, Match, Closure>;

struct Node {
    NodeData data;
    uint64_t position = 0;

    Node(NodeData d, uint64_t pos) : data(std::move(d)), position(pos) {}
    template <class T>
    Node(std::in_place_type_t<T> kind, T&& payload, uint64_t pos) : data(kind, std::move(payload)), position(pos) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Releases long chains (thirty thousand "+" terms) without recursing.
    ~Node();

    template <class T> bool is() const { return std::holds_alternative<T>(data); }
    template <class T> const T& as() const { return std::get<T>(data); }
};

template <class T>
NodePtr make_node(T payload, uint64_t position) {
    return std::allocate_shared<const Node>(CachedAllocator<Node>(), std::in_place_type<T>, std::move(payload), position);
}

struct FnParameter { std::string name; Type type; uint64_t position = 0; };
struct StructField { std::string name; Type type; };

struct LetStmt { std::string name; NodePtr value; uint64_t position = 0; bool mutable_ = false; };
struct FnDef {
    std::string name;
    std::vector<FnParameter> params;
    Type return_type;
    NodePtr body;
    uint64_t position = 0;
};
struct ImportStmt { std::string module; uint64_t position = 0; };
struct StructDef { std::string name; std::vector<StructField> fields; uint64_t position = 0; };
struct EnumDef { std::string name; std::vector<std::string> variants; uint64_t position = 0; };
struct ImplBlock { std::string target; std::vector<FnDef> methods; uint64_t position = 0; };
struct ExpressionStmt { NodePtr expr; };

using Statement = std::variant<ExpressionStmt, LetStmt, FnDef, ImportStmt, StructDef, EnumDef, ImplBlock>;

// Calls f on every child pointer of a node (null ones included), in source
// order. `Data` is NodeData or const NodeData, so one walk serves readers and
// the destructor that detaches children.
template <class Data, class F>
void for_each_child(Data& data, F&& f) {
    std::visit(
        [&](auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, UnaryOp>) {
                f(n.operand);
            } else if constexpr (std::is_same_v<T, BinaryOp>) {
                f(n.left);
                f(n.right);
            } else if constexpr (std::is_same_v<T, Call>) {
                for (auto& a : n.args) f(a);
            } else if constexpr (std::is_same_v<T, Cast>) {
                f(n.value);
            } else if constexpr (std::is_same_v<T, MethodCall>) {
                f(n.receiver);
                for (auto& a : n.args) f(a);
            } else if constexpr (std::is_same_v<T, StructLiteral>) {
                for (auto& field : n.fields) f(field.second);
            } else if constexpr (std::is_same_v<T, Match>) {
                f(n.subject);
                for (auto& arm : n.arms) {
                    f(arm.pattern);
                    f(arm.body);
                }
                f(n.default_arm);
            } else if constexpr (std::is_same_v<T, Closure>) {
                f(n.body);
            }
        },
        data);
}

// Sorted (byte order), distinct variable names a node refers to.
std::vector<std::string> variables_in(const Node& node);

}  // namespace zerith
