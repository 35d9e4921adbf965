// The parser's cursor over one token list, and the entry points the expression,
// statement, annotation and string-literal parts share.
#pragma once

#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "platform/ascii_case.h"  // ascii_lower
#include "platform/stack_bounds.h"
#include "engine/lexer/token.h"
#include "engine/parser/syntax_tree.h"

namespace zerith {

inline constexpr int MAX_NESTING_DEPTH = 60;

struct Parser {
    std::vector<Token> tokens;  // ends with Eof
    std::string_view source;    // only read to find line breaks between tokens; outlives the parser
    size_t pos = 0;
    int depth = 0;
    uintptr_t stack_floor = 0;  // this thread's, read once per parse
    // if_expression_ahead answers by token index; every "if" met at bracket
    // level 0 during one scan shares its answer, which keeps long runs of
    // if(...) calls linear.
    std::unordered_map<size_t, bool> if_ahead_answers;

    const Token& current() const { return tokens[pos]; }
    // The token `offset` places ahead; Eof past the end.
    const Token& peek(size_t offset) const { return pos + offset < tokens.size() ? tokens[pos + offset] : tokens.back(); }
    bool at(TokenKind kind) const { return current().kind == kind; }
    bool at_word(std::string_view word) const { return at(TokenKind::Identifier) && current().text == word; }
    const Token& advance() {
        const Token& token = tokens[pos];
        if (pos + 1 < tokens.size()) ++pos;
        return token;
    }
    Result<Token> expect(TokenKind kind, std::string_view what);
    Result<void> expect_keyword(std::string_view word, std::string_view context);
    // Raises the nesting counter, failing at the current token past the limit
    // or when the caller's frame is too close to the end of the stack.
    Result<void> enter_nesting() {
        if (depth + 1 > MAX_NESTING_DEPTH || reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < stack_floor)
            return nested_too_deeply();
        ++depth;
        return {};
    }
    void leave_nesting() { --depth; }
    bool newline_before_current() const;

private:
    std::unexpected<ExpressionError> nested_too_deeply() const;
};

// Parses `source` into a parser positioned at its first token.
Result<Parser> start_parser(std::string_view source);

Result<void> reject_reserved_word(const Token& name, std::string_view what);
// A declared function's name: not reserved, and lowercase.
Result<void> check_function_name(const Token& name);

Result<NodePtr> parse_pipeline(Parser& p);
Result<Type> parse_type_annotation(Parser& p, std::string_view what);

// A String token's text with escapes resolved; never interpolates.
Result<std::string> parse_string_literal(std::string_view token_text, uint64_t position);
// A String token in an expression: a text literal, or the concatenation of its
// pieces and interpolated expressions.
Result<NodePtr> parse_interpolated_string(std::string_view token_text, uint64_t position);

}  // namespace zerith
