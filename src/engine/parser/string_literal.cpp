// String literals: escapes, and `${...}` interpolation, each part parsed by a
// fresh parser of its own.
#include "engine/parser/parser_state.h"
#include "platform/unicode.h"

namespace zerith {

namespace {

// The text between the quotes of a String token.
std::string_view inside_quotes(std::string_view token_text) {
    // A token shorter than two bytes yields an empty view instead of an underflowing substring.
    return token_text.size() >= 2 ? token_text.substr(1, token_text.size() - 2) : std::string_view();
}

// Resolves the escape whose backslash is at inner[i], appends its character
// and leaves i on the escaped character.
Result<void> append_escape(std::string_view inner, size_t& i, std::string& out, uint64_t position) {
    // A backslash as the last byte inside the quotes has nothing to escape.
    if (i + 1 >= inner.size()) return fail_with("Trailing backslash in a string literal.", position);
    ++i;
    // Only these five escapes exist. "\$" lets a string contain a literal "${" without it being
    // interpolated.
    switch (inner[i]) {
        case '"': out += '"'; return {};
        case '$': out += '$'; return {};
        case '\\': out += '\\'; return {};
        case 'n': out += '\n'; return {};
        case 't': out += '\t'; return {};
        default: break;
    }
    size_t next = i;
    // The whole UTF-8 character after the backslash is decoded, so the message shows "\é" rather
    // than a lone byte. If decoding fails, the raw byte is shown instead.
    auto c = unicode::decode_next(inner, next);
    std::string shown = c ? unicode::to_utf8(*c) : std::string(1, inner[i]);
    return fail_with("Unknown escape sequence '\\" + shown + "' in a string literal.", position);
}

// Tracks escapes, so "\${x}" is not counted as interpolation, while in "\\${x}" the second
// backslash is itself escaped and the "${" does count.
bool has_interpolation(std::string_view inner) {
    bool escaped = false;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && !escaped) {
            escaped = true;
            continue;
        }
        if (inner[i] == '$' && !escaped && i + 1 < inner.size() && inner[i + 1] == '{') return true;
        escaped = false;
    }
    return false;
}

std::string_view trim_whitespace(std::string_view text) {
    size_t start = 0, end = 0;
    bool seen = false;
    for (size_t i = 0; i < text.size();) {
        size_t at = i;
        auto c = unicode::decode_next(text, i);
        // Returning the text untrimmed keeps this total even on undecodable input.
        if (!c) return text;  // invalid UTF-8 cannot come from a tokenized String
        // Whitespace is judged per code point, and end moves past each non-whitespace character,
        // so trailing whitespace is dropped.
        if (unicode::is_whitespace(*c)) continue;
        if (!seen) start = at;
        seen = true;
        end = i;
    }
    return seen ? text.substr(start, end - start) : std::string_view();
}

Result<NodePtr> parse_embedded_expression(std::string_view text) {
    TRY(auto parser, start_parser(text));
    // An empty embedded text never reaches here from interpolation_part, which rejects empty '${}'
    // first.
    if (parser.at(TokenKind::Eof)) return fail_with("Enter an expression.", parser.current().position);
    TRY(auto node, parse_pipeline(parser));
    // The whole embedded text must form one pipeline, so "${a b}" fails at "b".
    if (!parser.at(TokenKind::Eof))
        return fail_with("Unexpected " + quote_name(parser.current().text) + ".", parser.current().position);
    return node;
}

// One `${...}` whose '{' is at inner[i]: leaves i on the closing '}' and
// returns the text-conversion of the parsed expression.
Result<NodePtr> interpolation_part(std::string_view inner, size_t& i, uint64_t position) {
    size_t start = i + 1;
    int depth = 1;
    // Nested braces raise the depth, so "${f({1})}" closes at the last '}'. Braces inside quotes
    // within the expression are counted too.
    for (++i; i < inner.size(); ++i) {
        if (inner[i] == '{') ++depth;
        if (inner[i] == '}' && --depth == 0) break;
    }
    if (i >= inner.size()) return fail_with("Unterminated '${' in a string.", position);
    std::string_view expression = trim_whitespace(inner.substr(start, i - start));
    if (expression.empty()) return fail_with("Empty '${}' in a string.", position);
    auto node = parse_embedded_expression(expression);
    if (!node)
        return fail_with("In the '${\u2026}' expression " + quote_name(expression) + ": " + node.error().message,
                         position);
    return make_node(Cast{std::move(*node), "text", "TEXT"}, position);
}

NodePtr text_literal(std::string text, uint64_t position) {
    return make_node(Literal{Value::text(std::move(text))}, position);
}

}  // namespace

// Every byte other than a backslash is copied unchanged, so an unescaped '$' stays literal here.
Result<std::string> parse_string_literal(std::string_view token_text, uint64_t position) {
    std::string_view inner = inside_quotes(token_text);
    std::string out;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\') {
            TRY_VOID(append_escape(inner, i, out, position));
        } else {
            out += inner[i];
        }
    }
    return out;
}

Result<NodePtr> parse_interpolated_string(std::string_view token_text, uint64_t position) {
    std::string_view inner = inside_quotes(token_text);
    // Strings without "${" skip part building and become one text literal.
    if (!has_interpolation(inner)) {
        TRY(auto text, parse_string_literal(token_text, position));
        return text_literal(std::move(text), position);
    }
    std::vector<NodePtr> parts;
    std::string buffer;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\') {
            TRY_VOID(append_escape(inner, i, buffer, position));
        } else if (inner[i] == '$' && i + 1 < inner.size() && inner[i + 1] == '{') {
            if (!buffer.empty()) parts.push_back(text_literal(std::exchange(buffer, {}), position));
            // Moves i onto '{', as interpolation_part requires. The loop's ++i then steps past the
            // closing '}'.
            ++i;
            TRY(auto part, interpolation_part(inner, i, position));
            parts.push_back(std::move(part));
        } else {
            buffer += inner[i];
        }
    }
    // Keeps any text after the last interpolation as a final part.
    if (!buffer.empty() || parts.empty()) parts.push_back(text_literal(std::move(buffer), position));
    // A lone part is returned as-is, so "${x}" becomes just the text cast of x. "a${x}b" instead
    // becomes concat("a", cast x, "b").
    if (parts.size() == 1) return parts.front();
    return make_node(Call{"concat", std::move(parts), position}, position);
}

}  // namespace zerith
