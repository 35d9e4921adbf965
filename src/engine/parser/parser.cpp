// Scripts: statements separated by ';' or a line break, and the declarations.
#include <algorithm>

#include "engine/parser/parser.h"
#include "engine/parser/parser_state.h"

namespace zerith {

namespace {

// Passes when the first byte is an ASCII capital. Otherwise the error suggests the name with only
// a lowercase ASCII first letter raised, so "point" suggests "Point". A name starting with a digit
// or a non-ASCII byte is suggested unchanged.
Result<void> require_uppercase_name(const Token& name, std::string_view kind) {
    std::string_view text = name.text;
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') return {};
    std::string suggested(text);
    if (!suggested.empty() && suggested[0] >= 'a' && suggested[0] <= 'z')
        suggested[0] = static_cast<char>(suggested[0] - 'a' + 'A');
    return fail_with(std::string(kind) + " names must start with an uppercase letter: use " + quote_name(suggested) +
                         " instead of " + quote_name(text) + ".",
                     name.position);
}

// Looks up to three tokens ahead without moving the cursor. peek returns Eof past the end, so a
// script that stops early simply fails the match instead of reading past the token list.
bool word_then(const Parser& p, std::string_view word, TokenKind second, TokenKind third) {
    return p.at_word(word) && p.peek(1).kind == second && p.peek(2).kind == third;
}

// "fn" counts as a definition only when a name and '(' follow. Any other "fn" reaches
// parse_statement's final fallback and is parsed as an expression.
bool at_function_definition(const Parser& p) {
    return word_then(p, "fn", TokenKind::Identifier, TokenKind::LParen);
}

// After an item of a comma-separated declaration list: true when another item follows.
bool another_list_item(Parser& p) {
    // A comma directly before '}' is consumed and ends the list, so "enum Color { Red, Green, }"
    // is accepted. A comma before any other token makes the caller expect one more item.
    if (!p.at(TokenKind::Comma)) return false;
    p.advance();
    return !p.at(TokenKind::RBrace);
}

// Called only after at_function_definition has seen "fn", a name and '(', so the first advance
// consumes "fn" unchecked. The FnDef takes the position of that keyword.
Result<FnDef> parse_function_definition(Parser& p) {
    const Token& keyword = p.advance();
    TRY(auto name, p.expect(TokenKind::Identifier, "a function name after 'fn'"));
    TRY_VOID(check_function_name(name));
    TRY_VOID(p.expect(TokenKind::LParen, "'(' after the function name"));
    std::vector<FnParameter> params;
    if (!p.at(TokenKind::RParen)) {
        for (;;) {
            TRY(auto param, p.expect(TokenKind::Identifier, "a parameter name"));
            TRY_VOID(reject_reserved_word(param, "a parameter name"));
            // Parameter names are compared exactly as written, so "a" and "A" may coexist. Struct
            // fields, by contrast, are compared lowercased.
            bool repeated = std::any_of(params.begin(), params.end(),
                                        [&](const FnParameter& q) { return q.name == param.text; });
            if (repeated)
                return fail_with("Duplicate parameter name " + quote_name(param.text) + ".", param.position);
            TRY_VOID(p.expect(TokenKind::Colon, "':' after the parameter name"));
            TRY(auto type, parse_type_annotation(p, "a parameter type after ':'"));
            params.push_back(FnParameter{std::string(param.text), std::move(type), param.position});
            // With no comma the list ends. A comma just before ')' is rejected, because the loop
            // then expects another parameter name.
            if (!p.at(TokenKind::Comma)) break;
            p.advance();
        }
    }
    TRY_VOID(p.expect(TokenKind::RParen, "')' after the parameters"));
    TRY_VOID(p.expect(TokenKind::Arrow, "'->' before the return type"));
    TRY(auto return_type, parse_type_annotation(p, "a return type after '->'"));
    TRY_VOID(p.expect(TokenKind::Equal, "'=' before the function body"));
    // The body is a single pipeline. Any ';' or line break after it is left to the caller
    // (parse_script or parse_impl).
    TRY(auto body, parse_pipeline(p));
    return FnDef{std::string(name.text), std::move(params), std::move(return_type), std::move(body), keyword.position};
}

// parse_statement has already matched "let" [mut] Identifier '=', so these advances skip those
// tokens without checking them. Any other caller must make the same checks first.
Result<Statement> parse_let(Parser& p, bool mutable_) {
    const Token& keyword = p.advance();
    if (mutable_) p.advance();
    const Token& name = p.advance();
    p.advance();  // '='
    // "let mut = 1" does not match the mutable shape, because "=" sits where the name should be.
    // It is therefore read as a plain let named "mut" and fails here.
    TRY_VOID(reject_reserved_word(name, "a variable name"));
    TRY(auto value, parse_pipeline(p));
    return LetStmt{std::string(name.text), std::move(value), keyword.position, mutable_};
}

Result<Statement> parse_enum(Parser& p) {
    const Token& keyword = p.advance();
    TRY(auto name, p.expect(TokenKind::Identifier, "an enum name after 'enum'"));
    TRY_VOID(require_uppercase_name(name, "Enum"));
    TRY_VOID(p.expect(TokenKind::LBrace, "'{' after the enum name"));
    std::vector<std::string> variants;
    if (!p.at(TokenKind::RBrace)) {
        do {
            TRY(auto variant, p.expect(TokenKind::Identifier, "a variant name"));
            TRY_VOID(require_uppercase_name(variant, "Variant"));
            if (std::find(variants.begin(), variants.end(), variant.text) != variants.end())
                return fail_with("Duplicate variant name " + quote_name(variant.text) + ".", variant.position);
            variants.emplace_back(variant.text);
        } while (another_list_item(p));
    }
    TRY_VOID(p.expect(TokenKind::RBrace, "'}' to close the enum variants"));
    // Checked after the closing brace, so "enum E {}" parses cleanly and then reports the missing
    // variants at the 'enum' keyword.
    if (variants.empty()) return fail_with("An enum needs at least one variant.", keyword.position);
    return EnumDef{std::string(name.text), std::move(variants), keyword.position};
}

Result<Statement> parse_struct(Parser& p) {
    const Token& keyword = p.advance();
    TRY(auto name, p.expect(TokenKind::Identifier, "a struct name after 'struct'"));
    TRY_VOID(require_uppercase_name(name, "Struct"));
    TRY_VOID(p.expect(TokenKind::LBrace, "'{' after the struct name"));
    std::vector<StructField> fields;
    if (!p.at(TokenKind::RBrace)) {
        do {
            TRY(auto field, p.expect(TokenKind::Identifier, "a field name"));
            // Fields are stored lowercased, so "x" and "X" count as duplicates. The error still
            // quotes the name as written.
            std::string lower = ascii_lower(field.text);
            bool repeated =
                std::any_of(fields.begin(), fields.end(), [&](const StructField& f) { return f.name == lower; });
            if (repeated) return fail_with("Duplicate field name " + quote_name(field.text) + ".", field.position);
            TRY_VOID(p.expect(TokenKind::Colon, "':' after the field name"));
            TRY(auto type, parse_type_annotation(p, "a field type after ':'"));
            fields.push_back(StructField{std::move(lower), std::move(type)});
        } while (another_list_item(p));
    }
    TRY_VOID(p.expect(TokenKind::RBrace, "'}' to close the struct fields"));
    if (fields.empty()) return fail_with("A struct needs at least one field.", keyword.position);
    return StructDef{std::string(name.text), std::move(fields), keyword.position};
}

// Methods are separated by ';' or a line break. A separator directly before '}' is allowed, and
// each method goes through the same checks as a top-level fn.
Result<Statement> parse_impl(Parser& p) {
    const Token& keyword = p.advance();
    TRY(auto target, p.expect(TokenKind::Identifier, "a struct name after 'impl'"));
    TRY_VOID(require_uppercase_name(target, "Struct"));
    TRY_VOID(p.expect(TokenKind::LBrace, "'{' after the impl target"));
    std::vector<FnDef> methods;
    auto only_methods = [&] {
        return fail_with("An impl block may only contain 'fn' method definitions.", p.current().position);
    };
    while (!p.at(TokenKind::RBrace)) {
        if (!at_function_definition(p)) return only_methods();
        // Saved before parsing, so a duplicate-method error points at that method's 'fn' rather
        // than at the token after its body.
        uint64_t fn_position = p.current().position;
        TRY(auto method, parse_function_definition(p));
        bool repeated =
            std::any_of(methods.begin(), methods.end(), [&](const FnDef& m) { return m.name == method.name; });
        if (repeated) return fail_with("Duplicate method name " + quote_name(method.name) + ".", fn_position);
        methods.push_back(std::move(method));
        // A '}' right after a method body closes the block without needing a separator.
        if (p.at(TokenKind::RBrace)) break;
        if (p.at(TokenKind::Semicolon)) {
            p.advance();
        } else if (!p.newline_before_current()) {
            return fail_with("Expected a newline or ';' between methods.", p.current().position);
        }
        // After a separator only '}' or an identifier may follow. An identifier that does not
        // start a method definition is rejected by the check at the top of the loop.
        if (!p.at(TokenKind::RBrace) && !p.at(TokenKind::Identifier)) return only_methods();
    }
    TRY_VOID(p.expect(TokenKind::RBrace, "'}' to close the impl block"));
    if (methods.empty()) return fail_with("An impl block needs at least one method.", keyword.position);
    return ImplBlock{std::string(target.text), std::move(methods), keyword.position};
}

// parse_statement guarantees a String token follows "import". Its text is unescaped but never
// interpolated, so "${x}" in a module name stays as literal characters.
Result<Statement> parse_import(Parser& p) {
    const Token& keyword = p.advance();
    const Token& name = p.advance();
    TRY(auto module, parse_string_literal(name.text, name.position));
    return ImportStmt{std::move(module), keyword.position};
}

Result<Statement> parse_expression_statement(Parser& p) {
    TRY(auto expr, parse_pipeline(p));
    return ExpressionStmt{std::move(expr)};
}

// Every declaration starts with one of these words.
bool at_declaration_word(const Parser& p) {
    if (!p.at(TokenKind::Identifier)) return false;
    std::string_view word = p.current().text;
    return word == "fn" || word == "let" || word == "enum" || word == "impl" || word == "struct" || word == "import";
}

Result<Statement> parse_statement(Parser& p) {
    using K = TokenKind;
    // Declaration words whose following tokens match no declaration shape, such as "let x" without
    // '=', also end up as expressions at the final return.
    if (!at_declaration_word(p)) return parse_expression_statement(p);
    if (at_function_definition(p)) {
        TRY(auto fn, parse_function_definition(p));
        return Statement(std::move(fn));
    }
    // The mutable form needs four tokens: "let", "mut", a name and '='. Plain let checks for '='
    // in third place, so the two shapes never both match.
    if (p.at_word("let") && p.peek(1).kind == K::Identifier && p.peek(1).text == "mut" &&
        p.peek(2).kind == K::Identifier && p.peek(3).kind == K::Equal)
        return parse_let(p, true);
    if (word_then(p, "let", K::Identifier, K::Equal)) return parse_let(p, false);
    if (word_then(p, "enum", K::Identifier, K::LBrace)) return parse_enum(p);
    if (word_then(p, "impl", K::Identifier, K::LBrace)) return parse_impl(p);
    if (word_then(p, "struct", K::Identifier, K::LBrace)) return parse_struct(p);
    if (p.at_word("import") && p.peek(1).kind == K::String) return parse_import(p);
    return parse_expression_statement(p);
}

}  // namespace

// A source holding only Eof is rejected. Each statement must be followed by ';', a line break or
// the end. For example, "let x = 1; x" yields a LetStmt and an ExpressionStmt, while "1 2" fails
// at "2".
Result<std::vector<Statement>> parse_script(std::string_view source) {
    TRY(auto p, start_parser(source));
    if (p.at(TokenKind::Eof)) return fail_with("Enter an expression.", p.current().position);
    std::vector<Statement> statements;
    for (;;) {
        TRY(auto statement, parse_statement(p));
        statements.push_back(std::move(statement));
        if (p.at(TokenKind::Semicolon)) {
            p.advance();
        } else if (!p.newline_before_current() && !p.at(TokenKind::Eof)) {
            return fail_with("Unexpected " + quote_name(p.current().text) + ".", p.current().position);
        }
        // A ';' just before the end also ends the script here, so "x;" gives one statement. In
        // "x;;", however, the second ';' is handed to parse_statement.
        if (p.at(TokenKind::Eof)) return statements;
    }
}

}  // namespace zerith
