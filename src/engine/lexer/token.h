// Tokens: a view of their source text, byte position and kind. The source
// outlives its tokens (and the parser holding them).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/error/error.h"

namespace zerith {

// In the order the lexer tries its patterns (the order is part of the language).
enum class TokenKind : uint8_t {
    DateTime, Date, Time, Duration, Currency, Tonnage, Percent, Imaginary, Infinity,
    String, Char, Hex, Number, PipeGreater, Pipe, DotDotEqual, DotDot, At, Bang, Caret,
    ColonColon, Colon, SlashSlash, FatArrow, LessEqual, GreaterEqual, LessGreater, Less,
    Greater, Equal, Plus, Arrow, Minus, Star, Slash, PercentSign, LParen, RParen, LBracket,
    RBracket, LBrace, RBrace, Comma, Semicolon, ContainerCode, Identifier, Eof
};
inline constexpr size_t TOKEN_KINDS = static_cast<size_t>(TokenKind::Eof) + 1;

std::string_view token_kind_name(TokenKind kind);  // "DateTime", "Eof", ...

struct Token {
    std::string_view text;
    uint64_t position = 0;
    TokenKind kind = TokenKind::Eof;
};

// The token list always ends with an Eof token positioned at the source length.
Result<std::vector<Token>> tokenize(std::string_view source);

}  // namespace zerith
