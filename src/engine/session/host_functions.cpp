/*
 * Registers a host's eager function in a session from a name text and a signature text. The name
 * and the signature are each parsed with the expression parser and checked as a fn declaration and
 * its annotations would be. The session is changed only after every check passes. The host's
 * callback is wrapped so that each result it returns is converted to, or checked against, the
 * declared result type.
 */
#include "engine/session/host_functions.h"

#include "engine/evaluator/program_cache.h"
#include "engine/parser/parser_state.h"
#include "engine/user_functions/annotations.h"
#include "engine/user_functions/declarations.h"

namespace zerith {

namespace {

Result<std::string> read_name(std::string_view text) {
    auto parser = start_parser(text);
    // The text must be exactly one identifier token followed by the end of input, so "f x" fails
    // here, before any naming rule is applied.
    if (!parser || !parser->at(TokenKind::Identifier) || parser->peek(1).kind != TokenKind::Eof)
        return fail_with("Invalid function name " + quote_name(text) + ".");
    const Token& name = parser->current();
    auto checked = check_function_name(name);
    if (!checked) return fail_with(std::move(checked).error().message);
    return std::string(name.text);
}

// The function type the text writes after `fn`, its names resolved as annotations are.
Result<Type> read_signature(std::string_view text, const FunctionTable& functions) {
    auto refuse = [text](const ExpressionError& why) {
        return fail_with("Invalid signature " + quote_name(text) + ": " + why.message);
    };
    auto parser = start_parser(text);
    if (!parser) return refuse(parser.error());
    Parser& p = *parser;
    if (!p.at_word("fn") || p.peek(1).kind != TokenKind::LParen)
        return refuse({"it must read like fn(decimal, int) -> decimal.", std::nullopt});
    // Skips the fn word. The annotation then starts at (, so it parses as a function type, and
    // function_signature on it below holds a value.
    p.advance();
    auto written = parse_type_annotation(p, "a function type");
    if (!written) return refuse(written.error());
    if (!p.at(TokenKind::Eof)) return refuse({"unexpected text after the return type.", std::nullopt});
    FunctionSignature parts = *function_signature(*written);
    for (Type& param : parts.params) {
        // Each parameter type is resolved against the session's function table as a declaration's
        // annotation would be, and replaces the written type.
        auto resolved = validate_annotation(param, "argument", 0, functions);
        if (!resolved) return refuse(resolved.error());
        param = std::move(*resolved);
    }
    auto result = validate_annotation(parts.result, "result", 0, functions);
    if (!result) return refuse(result.error());
    return Type::function(parts.params, *result);
}

// What the host returned, as the declared type; a whole number where a
// decimal is declared is taken exactly.
Result<Value> declared_result(const std::string& name, const Type& declared, Value value) {
    // A host returning int 3 where decimal is declared gives decimal 3. Any other mismatch, such
    // as text for decimal, is an error naming the function.
    if (declared == Type::flat("decimal") && value.is_int()) return Value::decimal(Decimal::from_int(value.int_value()));
    const Type actual = type_of(value);
    if (accepts_type(declared, actual)) return value;
    return fail_with(name + "() must return " + declared.text() + ", got " + actual.text() + ".");
}

}  // namespace

Result<void> define_host_function(Calculator& session, std::string_view name_text, std::string_view signature_text,
                                  EagerImpl call) {
    TRY(std::string name, read_name(name_text));
    // The name must not already be taken by a function or by a session variable.
    TRY_VOID(check_function_name_free(name, session.functions, session.variables.contains(name), std::nullopt));
    TRY(Type signature, read_signature(signature_text, session.functions));
    FunctionSignature parts = *function_signature(signature);
    // The same count is passed as both minimum and maximum, so calls take exactly as many
    // arguments as the signature lists.
    const auto count = static_cast<uint32_t>(parts.params.size());
    // A failure from the callback passes through unchanged; only a successful value is checked
    // against the result type.
    EagerImpl checked = [call = std::move(call), name, result = parts.result](std::vector<Value>& args) -> Result<Value> {
        TRY(Value value, call(args));
        return declared_result(name, result, std::move(value));
    };
    SpecPtr spec = new_eager(name, count, count, argument_rule(name, {}, parts.params, parts.result), std::move(checked));
    session.functions.set(name, with_signature(*spec, std::move(signature)));
    // Compiled and warm scripts are looked up by this version, so changing it stops lookups from
    // reusing work done before this function was registered.
    session.declarations_version = next_declarations_version();
    return {};
}

}  // namespace zerith
