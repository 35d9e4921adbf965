/*
 * Implements the parser cursor's out-of-line methods and the name checks shared by the declaration
 * parsers. start_parser tokenizes the source and records the stack floor that enter_nesting
 * compares frame addresses against. expect and expect_keyword advance only on success, so a
 * failure reports, and leaves the cursor at, the offending token. newline_before_current rereads
 * the raw source between tokens, which is how statements and impl methods are split without
 * newline tokens.
 */
#include "engine/parser/parser_state.h"

#include "engine/parser/parser.h"

#include <algorithm>
#include <array>


namespace zerith {

namespace {

// reject_reserved_word searches this list and reserved_words exposes it. A word added here becomes
// unusable as a variable, parameter or function name.
constexpr std::array<std::string_view, 13> RESERVED_WORDS{
    "fn", "if", "let", "mut", "enum", "impl", "then", "else", "true", "match", "false", "struct", "import"};

}  // namespace

std::span<const std::string_view> reserved_words() { return RESERVED_WORDS; }

Result<Token> Parser::expect(TokenKind kind, std::string_view what) {
    if (!at(kind)) return fail_with("Expected " + std::string(what) + ".", current().position);
    return advance();
}

Result<void> Parser::expect_keyword(std::string_view word, std::string_view context) {
    if (!at_word(word))
        return fail_with("Expected " + quote_name(word) + " " + std::string(context) + ".", current().position);
    advance();
    return {};
}

std::unexpected<ExpressionError> Parser::nested_too_deeply() const {
    return fail_with("The expression is nested too deeply.", current().position);
}

bool Parser::newline_before_current() const {
    // The first token has no predecessor, so it never counts as starting a new line.
    if (pos == 0) return false;
    const Token& previous = tokens[pos - 1];
    // Positions are used as byte offsets into source. For example, if the previous token "1" is at
    // 8 and the current token is at 11, bytes 9 and 10 are searched for '\n'. Adjacent tokens give
    // from == to, which is false.
    size_t from = previous.position + previous.text.size();
    size_t to = current().position;
    return from < to && source.substr(from, to - from).find('\n') != std::string_view::npos;
}

Result<Parser> start_parser(std::string_view source) {
    TRY(auto tokens, tokenize(source));
    Parser p;
    p.tokens = std::move(tokens);
    p.source = source;
    // The floor is read on the thread that starts the parse; nesting checks compare frame
    // addresses on that same thread against it.
    p.stack_floor = stack_floor();
    return p;
}

Result<void> reject_reserved_word(const Token& name, std::string_view what) {
    if (std::find(RESERVED_WORDS.begin(), RESERVED_WORDS.end(), name.text) == RESERVED_WORDS.end()) return {};
    return fail_with(quote_name(name.text) + " is a reserved word and can't be used as " + std::string(what) + ".",
                     name.position);
}

// Reserved words are rejected first. Then "Sum" fails with the suggestion "sum", while an already
// lowercase name passes.
Result<void> check_function_name(const Token& name) {
    TRY_VOID(reject_reserved_word(name, "a function name"));
    std::string lower = ascii_lower(name.text);
    if (lower == name.text) return {};
    return fail_with("Function names must be lowercase: use " + quote_name(lower) + " instead of " +
                         quote_name(name.text) + ".",
                     name.position);
}

}  // namespace zerith
