// The parser's cursor over one token list, and the entry points the expression,
// statement, annotation and string-literal parts share.
#pragma once

#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "platform/ascii_case.h"  // ascii_lower
#include "engine/lexer/token.h"
#include "engine/parser/syntax_tree.h"

namespace zerith {

inline constexpr int MAX_NESTING_DEPTH = 60;

struct Parser {
    std::vector<Token> tokens;  // ends with Eof
    std::string_view source;    // only read to find line breaks between tokens; outlives the parser
    size_t pos = 0;
    int depth = 0;
    // if_expression_ahead answers by token index; every "if" met at bracket
    // level 0 during one scan shares its answer, which keeps long runs of
    // if(...) calls linear.
    std::unordered_map<size_t, bool> if_ahead_answers;

    const Token& current() const { return tokens[pos]; }
    // The token `offset` places ahead; Eof past the end.
    const Token& peek(size_t offset) const;
    bool at(TokenKind kind) const { return current().kind == kind; }
    bool at_word(std::string_view word) const;
    const Token& advance();
    Result<Token> expect(TokenKind kind, std::string_view what);
    Result<void> expect_keyword(std::string_view word, std::string_view context);
    // Raises the nesting counter, failing at the current token past the limit.
    Result<void> enter_nesting();
    void leave_nesting() { --depth; }
    bool newline_before_current() const;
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
