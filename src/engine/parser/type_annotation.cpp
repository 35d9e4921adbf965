// Type annotations: a name, a name with one element type, or a function type.
#include "engine/parser/parser_state.h"

namespace zerith {

namespace {

// Nested annotations share the expression nesting limit, so a long run of
// "array{array{..." cannot exhaust the stack.
Result<Type> parse_nested_annotation(Parser& p, std::string_view what) {
    TRY_VOID(p.enter_nesting());
    TRY(auto type, parse_type_annotation(p, what));
    p.leave_nesting();
    return type;
}

Result<Type> parse_function_type(Parser& p) {
    TRY_VOID(p.expect(TokenKind::LParen, "'(' to start a function type"));
    std::vector<Type> params;
    if (!p.at(TokenKind::RParen)) {
        for (;;) {
            TRY(auto param, parse_nested_annotation(p, "a parameter type"));
            params.push_back(std::move(param));
            if (!p.at(TokenKind::Comma)) break;
            p.advance();
        }
    }
    TRY_VOID(p.expect(TokenKind::RParen, "')' to close the function type's parameters"));
    TRY_VOID(p.expect(TokenKind::Arrow, "'->' before the function type's return type"));
    TRY(auto result, parse_nested_annotation(p, "the function type's return type"));
    return Type::function(params, result);
}

}  // namespace

Result<Type> parse_type_annotation(Parser& p, std::string_view what) {
    if (p.at(TokenKind::LParen)) return parse_function_type(p);
    TRY(auto name, p.expect(TokenKind::Identifier, what));
    std::string lower = ascii_lower(name.text);
    if (!p.at(TokenKind::LBrace)) return Type::flat(std::move(lower));
    p.advance();
    TRY(auto element, parse_nested_annotation(p, "an element type inside '{...}'"));
    TRY_VOID(p.expect(TokenKind::RBrace, "'}' to close the element type"));
    return Type::of(std::move(lower), std::move(element));
}

}  // namespace zerith
