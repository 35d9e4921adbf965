/*
 * Turns syntax trees and statements into bracketed text. A Dumper owns the output string and a
 * stack of pending items. node() pops items until the stack is empty; each node it pops writes its
 * head at once, then pushes its words, children and closing bracket in reverse so they come off in
 * source order. Statements mix plain text() calls with node() calls on one Dumper, and the text
 * stays in order because node() always drains its stack before returning. literal_text gives each
 * literal a kind word and a source-like text.
 */
#include "engine/parser/tree_dump.h"

#include <cstdio>

#include "platform/civil_time.h"

namespace zerith {

namespace {

// A date, time or datetime the platform cannot format prints as ? instead of failing the whole
// dump.
std::string or_unknown(Result<std::string> text) { return text ? *text : "?"; }

// A literal as its kind and a source-like text.
std::string literal_text(const Value& v) {
    // Each result is the kind word, one space, then the rest. open() splits at the first space, so
    // the kind becomes the head and the rest a trailing word. An unlisted kind returns the single
    // word value and gets no trailing word.
    switch (v.kind()) {
        case ValueKind::Number:
            return v.is_int() ? "int " + std::to_string(v.int_value()) : "decimal " + decimal_to_string(v.decimal_value());
        case ValueKind::Boolean: return v.as<bool>() ? "bool true" : "bool false";
        case ValueKind::Text: return "text " + quote_name(v.as<std::string>());
        case ValueKind::Char: {
            char code[16];
            // At least four upper-case hex digits: code 65 gives U+0041 and code 0x1F600 gives
            // U+1F600. Sixteen bytes hold U+, eight digits and the terminator.
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(v.as<Char>().code));
            return std::string("char ") + code;
        }
        case ValueKind::Date: return "date " + or_unknown(format_date(v.as<Date>(), "%Y-%m-%d"));
        case ValueKind::Time: return "time " + or_unknown(format_time(v.as<Time>(), "%H:%M:%S"));
        case ValueKind::DateTime:
            return "datetime " + or_unknown(format_datetime(v.as<DateTime>(), "%Y-%m-%d %H:%M:%S"));
        case ValueKind::Duration: {
            const auto& d = v.as<Duration>();
            // The three fields print as plain numbers, so 1 month, 2 days and 30 seconds give
            // duration 1 2 30.
            return "duration " + std::to_string(d.months) + " " + std::to_string(d.days) + " " +
                   std::to_string(d.seconds);
        }
        case ValueKind::Quantity: {
            const auto& q = v.as<Quantity>();
            // The quantity's own keyword stands where other literals put their kind word, so it
            // becomes the head.
            return std::string(quantity_keyword(q.kind)) + " " + decimal_to_string(q.amount);
        }
        case ValueKind::Complex: {
            const auto& c = v.as<Complex>();
            return "complex " + decimal_to_string(c.real) + " " + decimal_to_string(c.imag);
        }
        case ValueKind::Container: return "container " + v.as<ContainerNumber>().text();
        default: return "value";
    }
}

// Trees can be tens of thousands of nodes deep, so the text is produced from
// an explicit stack of pending nodes and pending text.
class Dumper {
public:
    explicit Dumper(bool with_positions) : with_positions_(with_positions) {}

    void node(const Node& root) {
        stack_.push_back(Item{&root, {}});
        // Runs until the stack is empty, so each call writes its whole tree before returning, and
        // text() calls made between node() calls land in the right place.
        while (!stack_.empty()) {
            Item item = std::move(stack_.back());
            stack_.pop_back();
            if (item.node) {
                open(*item.node);
            } else {
                out_ += item.text;
            }
        }
    }

    void text(std::string_view t) { out_ += t; }
    std::string head(std::string_view word, uint64_t position) const {
        std::string h = "(" + std::string(word);
        // head("int", 4) gives (int@4 with positions and (int without. The caller supplies the
        // words and the closing bracket.
        return with_positions_ ? h + "@" + std::to_string(position) : h;
    }
    std::string take() { return std::move(out_); }

private:
    struct Item {
        const Node* node;  // null: `text` is written
        std::string text;
    };

    void open(const Node& n) {
        std::vector<Item> parts;  // written after the head, in order
        // Each child is a space item and then a node item. A null child pointer makes an item with
        // no node and empty text, so only the space is written.
        auto child = [&](const NodePtr& c) {
            parts.push_back(Item{nullptr, " "});
            parts.push_back(Item{c.get(), {}});
        };
        // Words carry their own leading space, so parts join with single spaces after the head.
        auto word = [&](std::string w) { parts.push_back(Item{nullptr, " " + std::move(w)}); };
        std::visit(
            [&](const auto& d) {
                using T = std::decay_t<decltype(d)>;
                if constexpr (std::is_same_v<T, Literal>) {
                    std::string t = literal_text(d.value);
                    // For a text literal the first space follows the kind word, so a quoted string
                    // that contains spaces stays whole in the trailing word.
                    size_t space = t.find(' ');
                    out_ += head(t.substr(0, space), n.position);
                    if (space != std::string::npos) word(t.substr(space + 1));
                } else if constexpr (std::is_same_v<T, Identifier>) {
                    out_ += head("id", n.position);
                    word(d.name);
                } else if constexpr (std::is_same_v<T, ColumnRef>) {
                    out_ += head("column", n.position);
                    word(d.name);
                } else if constexpr (std::is_same_v<T, UnaryOp>) {
                    out_ += head("unary", n.position);
                    word(quote_name(d.op));
                    child(d.operand);
                } else if constexpr (std::is_same_v<T, BinaryOp>) {
                    out_ += head("binary", n.position);
                    word(quote_name(d.op));
                    child(d.left);
                    child(d.right);
                } else if constexpr (std::is_same_v<T, Call>) {
                    out_ += head("call", n.position);
                    word(d.name);
                    for (const auto& a : d.args) child(a);
                } else if constexpr (std::is_same_v<T, Cast>) {
                    out_ += head("cast", n.position);
                    // The resolved and the written target go out as one word, separated by a
                    // space.
                    word(d.target + " " + d.written_target);
                    child(d.value);
                } else if constexpr (std::is_same_v<T, MethodCall>) {
                    out_ += head("method", n.position);
                    word(d.method);
                    child(d.receiver);
                    for (const auto& a : d.args) child(a);
                } else if constexpr (std::is_same_v<T, StructLiteral>) {
                    out_ += head("struct", n.position);
                    word(d.name);
                    for (const auto& [name, value] : d.fields) {
                        // Each field becomes (name <value>), with its closing bracket queued after
                        // its child.
                        word("(" + name);
                        child(value);
                        parts.push_back(Item{nullptr, ")"});
                    }
                } else if constexpr (std::is_same_v<T, Match>) {
                    out_ += head("match", n.position);
                    child(d.subject);
                    for (const auto& arm : d.arms) {
                        word("(arm");
                        child(arm.pattern);
                        child(arm.body);
                        parts.push_back(Item{nullptr, ")"});
                    }
                    // The default arm is written only when present, as (default <body>).
                    if (d.default_arm) {
                        word("(default");
                        child(d.default_arm);
                        parts.push_back(Item{nullptr, ")"});
                    }
                } else if constexpr (std::is_same_v<T, Closure>) {
                    out_ += head("closure", n.position);
                    // Parameters are separated by spaces, and each may carry a type, as in (x y:
                    // int).
                    std::string params = " (";
                    for (size_t i = 0; i < d.params.size(); ++i) {
                        if (i) params += " ";
                        params += d.params[i].name;
                        if (d.params[i].annotation) params += ": " + d.params[i].annotation->text();
                    }
                    parts.push_back(Item{nullptr, params + ")"});
                    child(d.body);
                }
            },
            n.data);
        // The node's own closing bracket is queued last, so it follows the text of every child.
        parts.push_back(Item{nullptr, ")"});
        // Reversed so the first part sits on top and pops next, ahead of anything queued for outer
        // nodes. For 1 + 2 the output is (binary "+" (int 1) (int 2)): the head first, then the
        // operator word, then each child in full, then the closing bracket.
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) stack_.push_back(std::move(*it));
    }

    bool with_positions_;
    std::string out_;
    std::vector<Item> stack_;
};

// Writes (fn name (a: int, b: decimal) -> decimal <body>). The body goes through node(), so
// fn.body must not be null.
void dump_function(Dumper& d, const FnDef& fn) {
    d.text(d.head("fn", fn.position) + " " + fn.name + " (");
    for (size_t i = 0; i < fn.params.size(); ++i)
        d.text((i ? ", " : "") + fn.params[i].name + ": " + fn.params[i].type.text());
    d.text(") -> " + fn.return_type.text() + " ");
    d.node(*fn.body);
    d.text(")");
}

}  // namespace

std::string dump_tree(const Node& node, bool with_positions) {
    // A fresh Dumper for each call, so nothing carries over from one dump to the next.
    Dumper d(with_positions);
    d.node(node);
    return d.take();
}

std::string dump_statement(const Statement& statement, bool with_positions) {
    Dumper d(with_positions);
    std::visit(
        [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, ExpressionStmt>) {
                d.node(*s.expr);
            } else if constexpr (std::is_same_v<T, LetStmt>) {
                // let x = 1 dumps as (let x (int 1)), and a mutable binding uses the head let-mut.
                d.text(d.head(s.mutable_ ? "let-mut" : "let", s.position) + " " + s.name + " ");
                d.node(*s.value);
                d.text(")");
            } else if constexpr (std::is_same_v<T, FnDef>) {
                dump_function(d, s);
            } else if constexpr (std::is_same_v<T, ImportStmt>) {
                // The module name is quoted, as text literals are.
                d.text(d.head("import", s.position) + " " + quote_name(s.module) + ")");
            } else if constexpr (std::is_same_v<T, StructDef>) {
                d.text(d.head("struct-def", s.position) + " " + s.name);
                for (const auto& f : s.fields) d.text(" (" + f.name + ": " + f.type.text() + ")");
                d.text(")");
            } else if constexpr (std::is_same_v<T, EnumDef>) {
                d.text(d.head("enum", s.position) + " " + s.name);
                for (const auto& v : s.variants) d.text(" " + v);
                d.text(")");
            } else if constexpr (std::is_same_v<T, ImplBlock>) {
                d.text(d.head("impl", s.position) + " " + s.target);
                // Each method is a complete fn form, placed after a space inside the impl form.
                for (const auto& m : s.methods) {
                    d.text(" ");
                    dump_function(d, m);
                }
                d.text(")");
            }
        },
        statement);
    return d.take();
}

}  // namespace zerith
