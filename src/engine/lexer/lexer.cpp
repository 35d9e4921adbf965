// A hand-written scanner for the token table. Each matcher accepts exactly the
// texts its pattern would, with the same leftmost-first, greedy preferences;
// the patterns are tried in table order and the first match wins.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "engine/lexer/token.h"
#include "platform/unicode.h"

namespace zerith {

namespace {

// Every matcher takes the source and a start offset and returns the end offset
// of its match, or the start itself when it does not match (no pattern matches
// the empty text).
using Matcher = size_t (*)(std::string_view, size_t);

std::optional<char32_t> char_at(std::string_view s, size_t i, size_t& next) {
    next = i;
    if (i >= s.size()) return std::nullopt;
    return unicode::decode_next(s, next);
}

// End of the Unicode decimal digit at i (what \d matches), or i.
size_t digit(std::string_view s, size_t i) {
    if (i >= s.size()) return i;
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return (b >= '0' && b <= '9') ? i + 1 : i;
    size_t next = i;
    auto c = unicode::decode_next(s, next);
    return c && unicode::is_decimal_digit(*c) ? next : i;
}

// \d+ : end of a greedy run of digits, or i when there is none.
size_t digits(std::string_view s, size_t i) {
    for (size_t next = digit(s, i); next != i; next = digit(s, i)) i = next;
    return i;
}

// \d{n} : end after exactly n digits, or nullopt.
std::optional<size_t> exact_digits(std::string_view s, size_t i, int n) {
    for (int k = 0; k < n; ++k) {
        size_t next = digit(s, i);
        if (next == i) return std::nullopt;
        i = next;
    }
    return i;
}

bool byte_is(std::string_view s, size_t i, char c) { return i < s.size() && s[i] == c; }

bool byte_in(std::string_view s, size_t i, std::string_view set) {
    return i < s.size() && set.find(s[i]) != std::string_view::npos;
}

bool ascii_letter(std::string_view s, size_t i) {
    if (i >= s.size()) return false;
    char c = s[i];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool ascii_digit(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// Two characters of a date-time field: the first in lo..hi, the second any
// Unicode digit or, unless `unicode_second`, in lo2..hi2.
std::optional<size_t> field(std::string_view s, size_t i, char lo, char hi, bool unicode_second,
                            char lo2 = '0', char hi2 = '9') {
    if (i >= s.size() || s[i] < lo || s[i] > hi) return std::nullopt;
    if (unicode_second) {
        size_t next = digit(s, i + 1);
        return next == i + 1 ? std::nullopt : std::optional(next);
    }
    if (i + 1 >= s.size() || s[i + 1] < lo2 || s[i + 1] > hi2) return std::nullopt;
    return i + 2;
}

// (?:0[1-9]|1[0-2])
std::optional<size_t> month(std::string_view s, size_t i) {
    if (auto e = field(s, i, '0', '0', false, '1', '9')) return e;
    return field(s, i, '1', '1', false, '0', '2');
}

// (?:0[1-9]|[12]\d|3[01])
std::optional<size_t> day(std::string_view s, size_t i) {
    if (auto e = field(s, i, '0', '0', false, '1', '9')) return e;
    if (auto e = field(s, i, '1', '2', true)) return e;
    return field(s, i, '3', '3', false, '0', '1');
}

// (?:[01]\d|2[0-3])
std::optional<size_t> hour(std::string_view s, size_t i) {
    if (auto e = field(s, i, '0', '1', true)) return e;
    return field(s, i, '2', '2', false, '0', '3');
}

// [0-5]\d
std::optional<size_t> minute(std::string_view s, size_t i) { return field(s, i, '0', '5', true); }

size_t match_datetime(std::string_view s, size_t p) {
    auto i = exact_digits(s, p, 4);
    if (!i || !byte_is(s, *i, '-')) return p;
    i = month(s, *i + 1);
    if (!i || !byte_is(s, *i, '-')) return p;
    i = day(s, *i + 1);
    if (!i || !byte_is(s, *i, ' ')) return p;
    i = hour(s, *i + 1);
    if (!i || !byte_is(s, *i, ':')) return p;
    i = minute(s, *i + 1);
    if (!i) return p;
    if (byte_is(s, *i, ':')) {
        if (auto sec = minute(s, *i + 1)) return *sec;
    }
    return *i;
}

size_t match_date(std::string_view s, size_t p) {
    auto i = exact_digits(s, p, 4);
    if (!i || !byte_is(s, *i, '-')) return p;
    i = exact_digits(s, *i + 1, 2);
    if (!i || !byte_is(s, *i, '-')) return p;
    i = exact_digits(s, *i + 1, 2);
    return i ? *i : p;
}

size_t match_time(std::string_view s, size_t p) {
    auto i = exact_digits(s, p, 2);
    if (!i || !byte_is(s, *i, ':')) return p;
    i = exact_digits(s, *i + 1, 2);
    if (!i) return p;
    if (byte_is(s, *i, ':')) {
        if (auto sec = exact_digits(s, *i + 1, 2)) return *sec;
    }
    return *i;
}

// (?:\d+(?:\.\d+)?|\.\d+) followed by a duration unit (?:min|mo|[dhwsy]).
// A fraction that leaves no unit behind cannot help either, since a unit
// never starts with '.', so the first reading is the only one.
std::optional<size_t> duration_part(std::string_view s, size_t p) {
    size_t i = digits(s, p);
    if (i != p) {
        if (byte_is(s, i, '.')) {
            size_t frac = digits(s, i + 1);
            if (frac != i + 1) i = frac;
        }
    } else {
        if (!byte_is(s, p, '.')) return std::nullopt;
        i = digits(s, p + 1);
        if (i == p + 1) return std::nullopt;
    }
    std::string_view rest = s.substr(i);
    if (rest.starts_with("min")) return i + 3;
    if (rest.starts_with("mo")) return i + 2;
    if (byte_in(s, i, "dhwsy")) return i + 1;
    return std::nullopt;
}

size_t match_duration(std::string_view s, size_t p) {
    auto first = duration_part(s, p);
    if (!first) return p;
    size_t end = *first;
    for (;;) {
        size_t i = end;
        while (byte_in(s, i, " \t")) ++i;
        if (i == end) return end;
        auto part = duration_part(s, i);
        if (!part) return end;
        end = *part;
    }
}

// (?:\d+(?:\.\d*)?|\.\d+) : the amount of currency, tonnage, percent and imaginary literals.
size_t quantity_amount(std::string_view s, size_t p) {
    size_t i = digits(s, p);
    if (i != p) return byte_is(s, i, '.') ? digits(s, i + 1) : i;
    if (!byte_is(s, p, '.')) return p;
    size_t frac = digits(s, p + 1);
    return frac == p + 1 ? p : frac;
}

size_t match_currency(std::string_view s, size_t p) {
    if (!byte_is(s, p, '$')) return p;
    size_t end = quantity_amount(s, p + 1);
    return end == p + 1 ? p : end;
}

template <char Suffix>
size_t match_suffixed(std::string_view s, size_t p) {
    size_t end = quantity_amount(s, p);
    return end != p && byte_is(s, end, Suffix) ? end + 1 : p;
}

size_t match_infinity(std::string_view s, size_t p) {
    return s.substr(p).starts_with("\u221E") ? p + std::string_view("\u221E").size() : p;
}

// Quoted text up to the closing quote; a backslash takes the next character
// unless that is a line feed.
size_t match_string(std::string_view s, size_t p) {
    if (!byte_is(s, p, '"')) return p;
    for (size_t i = p + 1; i < s.size(); ++i) {
        if (s[i] == '"') return i + 1;
        if (s[i] == '\\') {
            if (i + 1 >= s.size() || s[i + 1] == '\n') return p;
            ++i;  // a multi-byte escaped character continues with bytes that are neither '"' nor '\'
        }
    }
    return p;
}

size_t match_char(std::string_view s, size_t p) {
    if (!byte_is(s, p, '\'')) return p;
    size_t i = p + 1;
    size_t next = i;
    auto c = char_at(s, i, next);
    if (!c || *c == '\'') return p;
    if (*c == '\\') {
        auto escaped = char_at(s, next, next);
        if (!escaped || *escaped == '\n') return p;
    }
    return byte_is(s, next, '\'') ? next + 1 : p;
}

size_t match_hex(std::string_view s, size_t p) {
    if (!byte_is(s, p, '0') || !byte_in(s, p + 1, "xX")) return p;
    size_t i = p + 2;
    while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
    return i == p + 2 ? p : i;
}

// (?:\d+\.\d+|\.\d+|\d+\.|\d+)(?:[eE][+-]?\d+)?
size_t match_number(std::string_view s, size_t p) {
    size_t i = digits(s, p);
    if (i != p) {
        if (byte_is(s, i, '.')) {
            size_t frac = digits(s, i + 1);
            i = frac;  // "1.5" or "1."
        }
    } else {
        if (!byte_is(s, p, '.')) return p;
        i = digits(s, p + 1);
        if (i == p + 1) return p;
    }
    if (byte_in(s, i, "eE")) {
        size_t e = i + 1;
        if (byte_in(s, e, "+-")) ++e;
        size_t exp = digits(s, e);
        if (exp != e) i = exp;
    }
    return i;
}

// [A-Za-z]{3}[UuJjZz]\d{7}
size_t match_container(std::string_view s, size_t p) {
    for (size_t k = 0; k < 3; ++k)
        if (!ascii_letter(s, p + k)) return p;
    if (!byte_in(s, p + 3, "UuJjZz")) return p;
    auto end = exact_digits(s, p + 4, 7);
    return end ? *end : p;
}

size_t match_identifier(std::string_view s, size_t p) {
    if (!ascii_letter(s, p) && !byte_is(s, p, '_')) return p;
    size_t i = p + 1;
    while (ascii_letter(s, i) || ascii_digit(s, i) || byte_is(s, i, '_')) ++i;
    return i;
}

// What a literal pattern can start with, beside other scripts' digits and '∞'.
enum Start : uint8_t { DIGIT = 1, DOT = 2, DOLLAR = 4, DOUBLE_QUOTE = 8, QUOTE = 16 };

struct Pattern {
    TokenKind kind;
    Matcher match;
    uint8_t starts;
};

// The literal patterns, in table order; punctuation follows, then container
// codes and identifiers.
constexpr std::array<Pattern, 13> LITERAL_PATTERNS{{
    {TokenKind::DateTime, match_datetime, DIGIT},
    {TokenKind::Date, match_date, DIGIT},
    {TokenKind::Time, match_time, DIGIT},
    {TokenKind::Duration, match_duration, DIGIT | DOT},
    {TokenKind::Currency, match_currency, DOLLAR},
    {TokenKind::Tonnage, match_suffixed<'t'>, DIGIT | DOT},
    {TokenKind::Percent, match_suffixed<'%'>, DIGIT | DOT},
    {TokenKind::Imaginary, match_suffixed<'i'>, DIGIT | DOT},
    {TokenKind::Infinity, match_infinity, 0},
    {TokenKind::String, match_string, DOUBLE_QUOTE},
    {TokenKind::Char, match_char, QUOTE},
    {TokenKind::Hex, match_hex, DIGIT},
    {TokenKind::Number, match_number, DIGIT | DOT},
}};

// The patterns that can start with `start`, in table order.
template <Start start>
constexpr auto patterns_starting() {
    constexpr size_t count = [] {
        size_t n = 0;
        for (const auto& pattern : LITERAL_PATTERNS) n += (pattern.starts & start) != 0;
        return n;
    }();
    std::array<Pattern, count> subset{};
    size_t i = 0;
    for (const auto& pattern : LITERAL_PATTERNS)
        if (pattern.starts & start) subset[i++] = pattern;
    return subset;
}

constexpr auto DIGIT_PATTERNS = patterns_starting<DIGIT>();
constexpr auto DOT_PATTERNS = patterns_starting<DOT>();
constexpr auto CURRENCY_PATTERN = patterns_starting<DOLLAR>();
constexpr auto STRING_PATTERN = patterns_starting<DOUBLE_QUOTE>();
constexpr auto CHAR_PATTERN = patterns_starting<QUOTE>();

constexpr std::array<std::string_view, TOKEN_KINDS> KIND_NAMES{
    "DateTime", "Date", "Time", "Duration", "Currency", "Tonnage", "Percent", "Imaginary",
    "Infinity", "String", "Char", "Hex", "Number", "PipeGreater", "Pipe", "DotDotEqual",
    "DotDot", "At", "Bang", "Caret", "ColonColon", "Colon", "SlashSlash", "FatArrow",
    "LessEqual", "GreaterEqual", "LessGreater", "Less", "Greater", "Equal", "Plus", "Arrow",
    "Minus", "Star", "Slash", "PercentSign", "LParen", "RParen", "LBracket", "RBracket",
    "LBrace", "RBrace", "Comma", "Semicolon", "ContainerCode", "Identifier", "Eof"};

using Scan = std::optional<std::pair<TokenKind, size_t>>;

// The first literal pattern that matches at p, in table order.
template <size_t N>
Scan first_literal(const std::array<Pattern, N>& patterns, std::string_view s, size_t p) {
    for (const auto& pattern : patterns) {
        size_t end = pattern.match(s, p);
        if (end == p) continue;
        // "1..5" is a range, not "1." and ".5".
        if (pattern.kind == TokenKind::Number && s[end - 1] == '.' && byte_is(s, end, '.')) --end;
        return std::pair{pattern.kind, end};
    }
    return std::nullopt;
}

Scan token_of(TokenKind kind, size_t end) { return std::pair{kind, end}; }

// Operators and brackets, longer ones before their prefixes.
Scan punctuation(std::string_view s, size_t p) {
    using K = TokenKind;
    auto next_is = [&](char c) { return byte_is(s, p + 1, c); };
    switch (s[p]) {
        case '|': return next_is('>') ? token_of(K::PipeGreater, p + 2) : token_of(K::Pipe, p + 1);
        case '.':
            if (!next_is('.')) return std::nullopt;
            return byte_is(s, p + 2, '=') ? token_of(K::DotDotEqual, p + 3) : token_of(K::DotDot, p + 2);
        case '@': return token_of(K::At, p + 1);
        case '!': return token_of(K::Bang, p + 1);
        case '^': return token_of(K::Caret, p + 1);
        case ':': return next_is(':') ? token_of(K::ColonColon, p + 2) : token_of(K::Colon, p + 1);
        case '/': return next_is('/') ? token_of(K::SlashSlash, p + 2) : token_of(K::Slash, p + 1);
        case '=':
            if (next_is('>')) return token_of(K::FatArrow, p + 2);
            return next_is('=') ? token_of(K::Equal, p + 2) : token_of(K::Equal, p + 1);
        case '<':
            if (next_is('=')) return token_of(K::LessEqual, p + 2);
            return next_is('>') ? token_of(K::LessGreater, p + 2) : token_of(K::Less, p + 1);
        case '>': return next_is('=') ? token_of(K::GreaterEqual, p + 2) : token_of(K::Greater, p + 1);
        case '+': return token_of(K::Plus, p + 1);
        case '-': return next_is('>') ? token_of(K::Arrow, p + 2) : token_of(K::Minus, p + 1);
        case '*': return token_of(K::Star, p + 1);
        case '%': return token_of(K::PercentSign, p + 1);
        case '(': return token_of(K::LParen, p + 1);
        case ')': return token_of(K::RParen, p + 1);
        case '[': return token_of(K::LBracket, p + 1);
        case ']': return token_of(K::RBracket, p + 1);
        case '{': return token_of(K::LBrace, p + 1);
        case '}': return token_of(K::RBrace, p + 1);
        case ',': return token_of(K::Comma, p + 1);
        case ';': return token_of(K::Semicolon, p + 1);
        default: return std::nullopt;
    }
}

bool ascii_whitespace(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

// \s+ with the Unicode meaning of white space.
size_t skip_whitespace(std::string_view s, size_t p) {
    for (;;) {
        if (p >= s.size()) return p;
        auto b = static_cast<unsigned char>(s[p]);
        if (b < 0x80) {
            if (!ascii_whitespace(b)) return p;
            ++p;
            continue;
        }
        size_t next = p;
        auto c = char_at(s, p, next);
        if (!c || !unicode::is_whitespace(*c)) return p;
        p = next;
    }
}

// A comment may only begin a line or follow a ';', blanks aside; elsewhere
// "//" is integer division. Called where no white space is left to skip.
size_t skip_comment(std::string_view s, size_t p) {
    if (!s.substr(p).starts_with("//")) return p;
    size_t j = p;
    while (j > 0 && (s[j - 1] == ' ' || s[j - 1] == '\t')) --j;
    if (j > 0 && s[j - 1] != '\n' && s[j - 1] != ';') return p;
    size_t i = p;
    while (i < s.size() && s[i] != '\r' && s[i] != '\n') ++i;
    return i;
}

bool continues_word(std::string_view s, size_t i) {
    if (byte_is(s, i, '_')) return true;
    size_t next = i;
    auto c = char_at(s, i, next);
    return c && unicode::is_alphanumeric(*c);
}

// After a run of ASCII digits, only these bytes let a literal other than a
// plain number go on: date, time and range separators, a fraction, an
// exponent, "0x", duration units, quantity suffixes, and non-ASCII digits.
bool continues_digit_run(unsigned char b) {
    return b >= 0x80 || std::string_view(".-:eExXmdhwsyt%i").find(static_cast<char>(b)) != std::string_view::npos;
}

Scan word(std::string_view s, size_t p) {
    size_t end = match_container(s, p);
    if (end != p && !continues_word(s, end)) return token_of(TokenKind::ContainerCode, end);
    end = match_identifier(s, p);
    if (end != p) return token_of(TokenKind::Identifier, end);
    return std::nullopt;
}

// The kind and end of the token at p, or nullopt when nothing matches. Only
// the patterns that can start with the first byte are tried, in table order:
// literals, then punctuation, then container codes and identifiers.
Scan scan_token(std::string_view s, size_t p) {
    auto first = static_cast<unsigned char>(s[p]);
    if (first >= '0' && first <= '9') {
        // The common whole number, without trying every literal pattern.
        size_t end = p + 1;
        while (ascii_digit(s, end)) ++end;
        if (end == s.size() || !continues_digit_run(static_cast<unsigned char>(s[end])))
            return token_of(TokenKind::Number, end);
        return first_literal(DIGIT_PATTERNS, s, p);  // a number at least
    }
    // Digits of other scripts and '∞' start literals; no other token starts here.
    if (first >= 0x80) return first_literal(LITERAL_PATTERNS, s, p);
    if (first == '_' || ascii_letter(s, p)) return word(s, p);
    Scan literal;
    if (first == '.') literal = first_literal(DOT_PATTERNS, s, p);
    else if (first == '$') literal = first_literal(CURRENCY_PATTERN, s, p);
    else if (first == '"') literal = first_literal(STRING_PATTERN, s, p);
    else if (first == '\'') literal = first_literal(CHAR_PATTERN, s, p);
    if (literal) return literal;
    return punctuation(s, p);
}

}  // namespace

std::string_view token_kind_name(TokenKind kind) { return KIND_NAMES[static_cast<size_t>(kind)]; }

Result<std::vector<Token>> tokenize(std::string_view source) {
    std::vector<Token> tokens;
    // Room for a token a byte in short sources, so they never grow the list.
    tokens.reserve(std::min(source.size(), size_t{256}) + source.size() / 2 + 1);
    size_t p = 0;
    while (p < source.size()) {
        auto first = static_cast<unsigned char>(source[p]);
        if (ascii_whitespace(first)) {
            ++p;
            continue;
        }
        // Other white space is not ASCII, and a comment starts with '/'.
        size_t next = first >= 0x80 ? skip_whitespace(source, p) : first == '/' ? skip_comment(source, p) : p;
        if (next != p) {
            p = next;
            continue;
        }
        auto token = scan_token(source, p);
        if (!token) {
            size_t after = p;
            auto c = char_at(source, p, after);
            return fail_with("Unexpected character " + quote_char(c.value_or(U'\uFFFD')) + ".", p);
        }
        tokens.push_back(Token{source.substr(p, token->second - p), p, token->first});
        p = token->second;
    }
    tokens.push_back(Token{source.substr(source.size()), source.size(), TokenKind::Eof});
    return tokens;
}

}  // namespace zerith
