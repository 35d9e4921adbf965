// Expressions, loosest binding first. Left-associative chains and pipelines are
// loops, so only nesting (bounded by the depth counter) costs stack.
#include <algorithm>
#include <array>

#include "engine/parser/literal.h"
#include "engine/parser/parser_state.h"

namespace zerith {

namespace {

// Declared ahead because parse_power parses the exponent of '^' with it, and it is defined after
// parse_power.
Result<NodePtr> parse_unary(Parser& p);

// These kinds go to convert_literal as single tokens. String is handled separately because it is
// read for interpolation.
bool is_literal_kind(TokenKind kind) {
    switch (kind) {
        case TokenKind::DateTime: case TokenKind::Date: case TokenKind::Time: case TokenKind::Duration:
        case TokenKind::Currency: case TokenKind::Tonnage: case TokenKind::Percent:
        case TokenKind::Imaginary: case TokenKind::Infinity: case TokenKind::Char: case TokenKind::Hex:
        case TokenKind::Number: case TokenKind::ContainerCode:
            return true;
        default:
            return false;
    }
}

// Binary operators by binding strength, tightest last. Comparisons do not
// chain; the others associate to the left.
enum Precedence : uint8_t { NOT_BINARY = 0, COMPARISON, ADDITIVE, MULTIPLICATIVE };

// The default NOT_BINARY entry marks a token that is not a binary operator. It is below every
// precedence that parse_binary is called with, so such a token ends any operator loop.
struct BinaryOperator {
    const char* name = nullptr;
    Precedence precedence = NOT_BINARY;
};

// Built at compile time and indexed by token kind, so a lookup is one array access. Kinds that are
// never set keep a null name and NOT_BINARY; '^' is absent because parse_power handles it.
constexpr std::array<BinaryOperator, TOKEN_KINDS> BINARY_OPERATORS = [] {
    std::array<BinaryOperator, TOKEN_KINDS> table{};
    auto set = [&](TokenKind kind, const char* name, Precedence precedence) {
        table[static_cast<size_t>(kind)] = BinaryOperator{name, precedence};
    };
    set(TokenKind::LessEqual, "<=", COMPARISON);
    set(TokenKind::GreaterEqual, ">=", COMPARISON);
    set(TokenKind::LessGreater, "<>", COMPARISON);
    set(TokenKind::Less, "<", COMPARISON);
    set(TokenKind::Greater, ">", COMPARISON);
    set(TokenKind::Equal, "=", COMPARISON);
    set(TokenKind::Plus, "+", ADDITIVE);
    set(TokenKind::Minus, "-", ADDITIVE);
    set(TokenKind::Star, "*", MULTIPLICATIVE);
    set(TokenKind::Slash, "/", MULTIPLICATIVE);
    set(TokenKind::SlashSlash, "//", MULTIPLICATIVE);
    set(TokenKind::PercentSign, "%", MULTIPLICATIVE);
    set(TokenKind::At, "@", MULTIPLICATIVE);
    return table;
}();

const BinaryOperator& binary_operator(const Token& token) { return BINARY_OPERATORS[static_cast<size_t>(token.kind)]; }

NodePtr make_call(std::string name, std::vector<NodePtr> args, uint64_t position) {
    return make_node(Call{std::move(name), std::move(args), position}, position);
}

// Each argument is a full pipeline, so ranges and '|>' are allowed inside. '()' gives no
// arguments, and a comma just before ')' makes parse_pipeline fail on the ')'.
Result<std::vector<NodePtr>> parse_call_arguments(Parser& p) {
    TRY_VOID(p.expect(TokenKind::LParen, "'('"));
    std::vector<NodePtr> args;
    if (!p.at(TokenKind::RParen)) {
        for (;;) {
            TRY(auto arg, parse_pipeline(p));
            args.push_back(std::move(arg));
            if (!p.at(TokenKind::Comma)) break;
            p.advance();
        }
    }
    TRY_VOID(p.expect(TokenKind::RParen, "')'"));
    return args;
}

Result<NodePtr> parse_call(Parser& p, const Token& name) {
    std::string lower = ascii_lower(name.text);
    // The name must already be lowercase: 'Sum(x)' fails and suggests 'sum'.
    if (lower != name.text)
        return fail_with("Function names must be lowercase: use " + quote_name(lower) + " instead of " +
                             quote_name(name.text) + ".",
                         name.position);
    TRY(auto args, parse_call_arguments(p));
    return make_call(std::move(lower), std::move(args), name.position);
}

// "if" starts an if-expression only when a "then" follows at the same
// bracket level before anything that ends the expression; otherwise it names
// the built-in function.
bool scan_for_then(Parser& p, std::vector<size_t>& ifs_at_level) {
    int depth = 0;
    for (size_t i = p.pos + 1; i < p.tokens.size(); ++i) {
        const Token& t = p.tokens[i];
        switch (t.kind) {
            case TokenKind::Identifier:
                // Only a 'then' outside any bracket opened after this 'if' counts.
                if (depth == 0 && t.text == "then") return true;
                // Each further 'if' met at this level is recorded so that it receives the same
                // answer. One that was already answered ends the scan with its answer, which
                // avoids rescanning the same tokens for a run of nested ifs.
                if (depth == 0 && t.text == "if") {
                    // A later "if" at this level scans on from the same state.
                    if (auto known = p.if_ahead_answers.find(i); known != p.if_ahead_answers.end())
                        return known->second;
                    ifs_at_level.push_back(i);
                }
                break;
            // At the top level, '=>' and ',' end the expression, as in a match arm or a call
            // argument.
            case TokenKind::FatArrow: case TokenKind::Comma:
                if (depth == 0) return false;
                break;
            // ';' and the end of input stop the scan at any depth.
            case TokenKind::Semicolon: case TokenKind::Eof:
                return false;
            case TokenKind::LParen: case TokenKind::LBracket: case TokenKind::LBrace:
                ++depth;
                break;
            case TokenKind::RParen: case TokenKind::RBracket: case TokenKind::RBrace:
                // A closing bracket with no matching opening one after the 'if' belongs to an
                // enclosing construct, so the expression has ended.
                if (depth == 0) return false;
                --depth;
                break;
            default:
                break;
        }
    }
    return false;
}

// Answers are cached per token position in p.if_ahead_answers. 'if x > 1 then a else b' finds
// 'then' and gives true. In 'if(c, a, b)' the parentheses hide everything inside, the scan stops
// at ';' or the end of input and gives false, so the word is parsed as a call.
bool if_expression_ahead(Parser& p) {
    if (auto known = p.if_ahead_answers.find(p.pos); known != p.if_ahead_answers.end()) return known->second;
    std::vector<size_t> ifs_at_level{p.pos};
    bool answer = scan_for_then(p, ifs_at_level);
    for (size_t i : ifs_at_level) p.if_ahead_answers[i] = answer;
    return answer;
}

bool match_expression_ahead(const Parser& p) {
    // 'match' starts a match-expression when the next token can begin a subject: a literal, a
    // string, a sign, '(', '[' or a name. Before anything else, such as ',' or ')', it stays an
    // ordinary name.
    TokenKind next = p.peek(1).kind;
    return is_literal_kind(next) || next == TokenKind::String || next == TokenKind::Plus ||
           next == TokenKind::Minus || next == TokenKind::LParen || next == TokenKind::LBracket ||
           next == TokenKind::Identifier;
}

// Lowered to a call named 'if' with the condition, the then-branch and the else-branch; 'else' is
// required. The condition stops at 'then' because that identifier is not a binary operator.
Result<NodePtr> parse_if_expression(Parser& p) {
    const Token& keyword = p.advance();
    TRY(auto condition, parse_pipeline(p));
    TRY_VOID(p.expect_keyword("then", "after the if-condition"));
    TRY(auto then_branch, parse_pipeline(p));
    TRY_VOID(p.expect_keyword("else", "to complete the if-expression"));
    TRY(auto else_branch, parse_pipeline(p));
    return make_call("if", {std::move(condition), std::move(then_branch), std::move(else_branch)},
                     keyword.position);
}

Result<NodePtr> parse_match_expression(Parser& p) {
    const Token& keyword = p.advance();
    TRY(auto subject, parse_pipeline(p));
    TRY_VOID(p.expect(TokenKind::LBrace, "'{' to open the match arms"));
    std::vector<MatchArm> arms;
    NodePtr default_arm;
    // Arms are separated by commas. A comma just before '}' is allowed because the loop tests for
    // '}' first.
    while (!p.at(TokenKind::RBrace)) {
        if (p.at_word("_")) {
            // Only one '_' arm is allowed, and the check in the other branch keeps it last.
            if (default_arm)
                return fail_with("A match can have only one '_' catch-all arm.", p.current().position);
            p.advance();
            TRY_VOID(p.expect(TokenKind::FatArrow, "'=>' after '_'"));
            TRY(default_arm, parse_pipeline(p));
        } else {
            if (default_arm)
                return fail_with("The '_' catch-all must be the last arm of a match.", p.current().position);
            TRY(auto pattern, parse_pipeline(p));
            TRY_VOID(p.expect(TokenKind::FatArrow, "'=>' after the pattern"));
            TRY(auto body, parse_pipeline(p));
            arms.push_back(MatchArm{std::move(pattern), std::move(body)});
        }
        if (!p.at(TokenKind::Comma)) break;
        p.advance();
    }
    TRY_VOID(p.expect(TokenKind::RBrace, "'}' to close the match arms"));
    // A match needs an arm besides '_', so 'match x { _ => 1 }' is refused here.
    if (arms.empty()) return fail_with("A match needs at least one 'value => \u2026' arm.", keyword.position);
    return make_node(Match{std::move(subject), std::move(arms), std::move(default_arm)}, keyword.position);
}

Result<NodePtr> parse_struct_literal(Parser& p) {
    const Token& name = p.advance();
    // parse_name calls this only when the next token is '{', so that token is skipped without a
    // check.
    p.advance();  // '{'
    std::vector<std::pair<std::string, NodePtr>> fields;
    while (!p.at(TokenKind::RBrace)) {
        TRY(auto field, p.expect(TokenKind::Identifier, "a field name"));
        std::string lower = ascii_lower(field.text);
        // Duplicates are found after lower-casing, so 'P{a: 1, A: 2}' is refused; 'P{}' gives no
        // fields.
        bool repeated = std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == lower; });
        if (repeated) return fail_with("Duplicate field " + quote_name(field.text) + ".", field.position);
        TRY_VOID(p.expect(TokenKind::Colon, "':' after the field name"));
        TRY(auto value, parse_pipeline(p));
        fields.emplace_back(std::move(lower), std::move(value));
        if (!p.at(TokenKind::Comma)) break;
        p.advance();
    }
    TRY_VOID(p.expect(TokenKind::RBrace, "'}' to close the struct literal"));
    return make_node(StructLiteral{std::string(name.text), std::move(fields)}, name.position);
}

Result<NodePtr> parse_closure(Parser& p) {
    const Token& bar = p.advance();
    std::vector<LambdaParam> params;
    if (!p.at(TokenKind::Pipe)) {
        for (;;) {
            TRY(auto name, p.expect(TokenKind::Identifier, "a closure parameter name"));
            TRY_VOID(reject_reserved_word(name, "a closure parameter name"));
            // Unlike struct fields, parameter names are compared as written, without lower-casing.
            bool repeated =
                std::any_of(params.begin(), params.end(), [&](const LambdaParam& q) { return q.name == name.text; });
            if (repeated) return fail_with("Duplicate parameter name " + quote_name(name.text) + ".", name.position);
            std::optional<Type> annotation;
            if (p.at(TokenKind::Colon)) {
                p.advance();
                TRY(annotation, parse_type_annotation(p, "a parameter type after ':'"));
            }
            params.push_back(LambdaParam{std::string(name.text), std::move(annotation), name.position});
            if (!p.at(TokenKind::Comma)) break;
            p.advance();
        }
    }
    TRY_VOID(p.expect(TokenKind::Pipe, "'|' to close the closure's parameter list"));
    // The body is a whole pipeline, so in '|x| x + 1 |> f' the body is 'x + 1 |> f'.
    TRY(auto body, parse_pipeline(p));
    return make_node(Closure{std::move(params), std::move(body)}, bar.position);
}

bool starts_with_capital(std::string_view text) { return !text.empty() && text[0] >= 'A' && text[0] <= 'Z'; }

Result<NodePtr> parse_name(Parser& p) {
    const Token& word = p.current();
    // 'true' and 'false' are tested first, so they are never read as names or calls.
    if (word.text == "true" || word.text == "false") {
        const Token& t = p.advance();
        return make_node(Literal{Value(t.text == "true")}, t.position);
    }
    if (word.text == "if" && if_expression_ahead(p)) return parse_if_expression(p);
    if (word.text == "match" && match_expression_ahead(p)) return parse_match_expression(p);
    // A capitalised name followed directly by '{' is a struct literal, as in 'Point{x: 1}'.
    if (starts_with_capital(word.text) && p.peek(1).kind == TokenKind::LBrace) return parse_struct_literal(p);
    const Token& name = p.advance();
    // A name followed by '(' is a call; any other name is a plain identifier.
    if (p.at(TokenKind::LParen)) return parse_call(p, name);
    return make_node(Identifier{std::string(name.text)}, name.position);
}

Result<NodePtr> parse_primary(Parser& p) {
    TokenKind kind = p.current().kind;
    if (is_literal_kind(kind)) {
        const Token& t = p.advance();
        TRY(auto value, convert_literal(t));
        return make_node(Literal{std::move(value)}, t.position);
    }
    switch (kind) {
        case TokenKind::String: {
            const Token& t = p.advance();
            return parse_interpolated_string(t.text, t.position);
        }
        case TokenKind::LParen: {
            // Parentheses count toward the nesting depth, which bounds recursion on deeply
            // bracketed input. The inner node is returned with no grouping node around it.
            TRY_VOID(p.enter_nesting());
            p.advance();
            TRY(auto inner, parse_pipeline(p));
            p.leave_nesting();
            TRY_VOID(p.expect(TokenKind::RParen, "')'"));
            return inner;
        }
        case TokenKind::LBracket: {
            const Token& bracket = p.advance();
            // The brackets hold exactly one identifier token.
            TRY(auto name, p.expect(TokenKind::Identifier, "a column name inside '[...]'"));
            TRY_VOID(p.expect(TokenKind::RBracket, "']'"));
            return make_node(ColumnRef{std::string(name.text)}, bracket.position);
        }
        case TokenKind::Pipe:
            return parse_closure(p);
        case TokenKind::Identifier:
            return parse_name(p);
        default:
            return fail_with("Expected a number, date, duration, string, variable, function, '[column]', or '('.",
                             p.current().position);
    }
}

// Postfix steps in a fixed order: every '::', then every '!', then one '^'.
Result<NodePtr> parse_power(Parser& p) {
    TRY(auto e, parse_primary(p));
    // 'x::int' makes a cast, and a following '(' makes a method call, as in 'x::round(2)'. The
    // name is lower-cased, and the cast also keeps it as written.
    while (p.at(TokenKind::ColonColon)) {
        const Token& colons = p.advance();
        TRY(auto name, p.expect(TokenKind::Identifier, "a cast target after '::'"));
        if (p.at(TokenKind::LParen)) {
            TRY(auto args, parse_call_arguments(p));
            e = make_node(MethodCall{std::move(e), ascii_lower(name.text), std::move(args)}, colons.position);
        } else {
            e = make_node(Cast{std::move(e), ascii_lower(name.text), std::string(name.text)}, colons.position);
        }
    }
    // Each '!' wraps the node again, so '3!!' applies factorial twice. Casts come first, so a '::'
    // after '!' is not taken here.
    while (p.at(TokenKind::Bang)) {
        const Token& bang = p.advance();
        e = make_node(UnaryOp{"!", std::move(e)}, bang.position);
    }
    if (p.at(TokenKind::Caret)) {
        const Token& caret = p.advance();
        TRY_VOID(p.enter_nesting());
        // The exponent is parsed by parse_unary, which reaches parse_power again, so '2^3^2'
        // groups as 2^(3^2) and '2^-1' is allowed. parse_unary takes a leading sign before this
        // point, so '-2^2' is -(2^2).
        TRY(auto right, parse_unary(p));
        p.leave_nesting();
        e = make_node(BinaryOp{"**", std::move(e), std::move(right)}, caret.position);
    }
    return e;
}

Result<NodePtr> parse_unary(Parser& p) {
    // Signs stack by recursion, and each level counts as nesting, so '--x' becomes two UnaryOp
    // nodes.
    if (!p.at(TokenKind::Plus) && !p.at(TokenKind::Minus)) return parse_power(p);
    const Token& op = p.advance();
    TRY_VOID(p.enter_nesting());
    TRY(auto operand, parse_unary(p));
    p.leave_nesting();
    return make_node(UnaryOp{std::string(op.text), std::move(operand)}, op.position);
}

// An operand of a binary operator: a prefix form one level deeper.
Result<NodePtr> parse_operand(Parser& p) {
    TRY_VOID(p.enter_nesting());
    TRY(auto operand, parse_unary(p));
    p.leave_nesting();
    return operand;
}

// Binary operators binding at least as tightly as `weakest` (never
// NOT_BINARY), by precedence climbing: a chain at one level is a loop, so only
// tighter levels recurse, and the tightest level's operands are prefix forms.
Result<NodePtr> parse_binary(Parser& p, Precedence weakest) {
    TRY(auto left, parse_operand(p));
    for (;;) {
        const BinaryOperator& op = binary_operator(p.current());
        // An operator looser than weakest, or a token that is not an operator, ends this level and
        // is left for the caller.
        if (op.precedence < weakest) return left;
        uint64_t position = p.advance().position;
        NodePtr right;
        // MULTIPLICATIVE is the tightest level, so its right side is a single operand; looser
        // operators parse their right side one level tighter. At the additive level, 'a - b * c +
        // d' takes 'b * c' as the right side of '-' and then 'd' for '+', giving (a - (b * c)) +
        // d.
        if (op.precedence == MULTIPLICATIVE) {
            TRY(right, parse_operand(p));
        } else {
            TRY(right, parse_binary(p, static_cast<Precedence>(op.precedence + 1)));
        }
        // The right side of a comparison stops at the next comparison, which is refused: in 'a < b
        // < c' the second '<' fails here.
        if (op.precedence == COMPARISON && binary_operator(p.current()).precedence == COMPARISON)
            return fail_with("Chained comparisons are not supported.", p.current().position);
        left = make_node(BinaryOp{op.name, std::move(left), std::move(right)}, position);
    }
}

// `a |> f(b)` is `f(a, b)`; `a |> f` is `f(a)`, the name lower-cased.
Result<NodePtr> pipe_into(NodePtr left, const NodePtr& rhs, uint64_t pipe_position) {
    // 'x |> round' becomes round(x) with the name lower-cased, and 'x |> f(2)' becomes f(x, 2).
    // Any other right side, such as the BinaryOp in 'x |> f + 1', is refused.
    if (rhs->is<Identifier>())
        return make_call(ascii_lower(rhs->as<Identifier>().name), {std::move(left)}, rhs->position);
    if (!rhs->is<Call>()) return fail_with("The right-hand side of '|>' must be a function call.", pipe_position);
    Call call = rhs->as<Call>();
    call.args.insert(call.args.begin(), std::move(left));
    return make_node(std::move(call), rhs->position);
}

}  // namespace

Result<NodePtr> parse_pipeline(Parser& p) {
    // A pipeline is a comparison-level expression, then at most one '..' or '..=' range, then any
    // number of '|>' steps applied left to right: '1..10 |> sum' becomes sum(range(1, 10)).
    TRY(auto left, parse_binary(p, COMPARISON));
    if (p.at(TokenKind::DotDotEqual) || p.at(TokenKind::DotDot)) {
        const Token& op = p.advance();
        TRY(auto right, parse_binary(p, COMPARISON));
        const char* name = op.kind == TokenKind::DotDotEqual ? "range_inclusive" : "range";
        left = make_call(name, {std::move(left), std::move(right)}, op.position);
    }
    while (p.at(TokenKind::PipeGreater)) {
        const Token& pipe = p.advance();
        TRY(auto rhs, parse_binary(p, COMPARISON));
        TRY(left, pipe_into(std::move(left), rhs, pipe.position));
    }
    return left;
}

}  // namespace zerith
