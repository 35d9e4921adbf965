// Types written as their text form ("currency", "array{int}",
// "table{qty: int, price: currency}"), as a host declares its variables.
#include <algorithm>
#include <cctype>

#include "platform/ascii_case.h"

#include "engine/user_functions/annotations.h"

namespace zerith {

namespace {

// Letters, digits and underscore make one name token, such as 'qty_2'. The cast to unsigned char
// keeps isalnum defined for bytes above 127.
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A recursive-descent reader: pos advances as tokens are consumed, and depth counts the type()
// calls in progress.
struct TypeTextReader {
    std::string_view text;
    size_t pos = 0;
    int depth = 0;

    // Only plain spaces are skipped, not tabs or newlines.
    void skip_spaces() {
        while (pos < text.size() && text[pos] == ' ') ++pos;
    }
    // Consumes c when it is the next non-space character; otherwise pos stays after the skipped
    // spaces.
    bool take(char c) {
        skip_spaces();
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Yields an empty string when no name character follows.
    std::string name() {
        skip_spaces();
        size_t start = pos;
        while (pos < text.size() && is_name_char(text[pos])) ++pos;
        return std::string(text.substr(start, pos - start));
    }
    std::unexpected<ExpressionError> invalid() const {
        return fail_with("Invalid type text " + quote_name(text) + ".");
    }

    // Reads a name, optionally followed by '{arg, arg, ...}', where each arg may be prefixed by
    // 'label:'. Type names are lower-cased while labels keep their case. On an error depth is not
    // restored, but the whole parse is abandoned.
    Result<Type> type() {
        // The text comes from a host, so its nesting is bounded like source.
        if (++depth > MAX_TYPE_TEXT_DEPTH) return invalid();
        std::string written = name();
        if (written.empty()) return invalid();
        std::string lowered = ascii_lower(written);
        if (!take('{')) {
            --depth;
            return Type::flat(std::move(lowered));
        }
        std::vector<TypeArg> args;
        do {
            // The label attempt is rewound when no name or no colon follows. So in 'array{int}',
            // int is read as the element type, while in 'table{qty: int}', qty becomes the label.
            size_t mark = pos;
            std::optional<std::string> label = name();
            if (label->empty() || !take(':')) {
                pos = mark;
                label.reset();
            }
            TRY(Type element, type());
            args.push_back(TypeArg{std::move(label), std::move(element)});
        } while (take(','));
        if (!take('}')) return invalid();
        --depth;
        return Type(std::move(lowered), std::move(args));
    }

    static constexpr int MAX_TYPE_TEXT_DEPTH = 32;
};

bool one_unlabelled(const Type& t) { return t.arg_list().size() == 1 && !t.arg_list()[0].label; }

// The types a value converted from Python or built by the engine can have.
bool is_value_type(const Type& t) {
    if (!t.has_args()) return is_plain_type_name(t.name);
    const auto& args = t.arg_list();
    for (const auto& arg : args)
        if (!is_value_type(arg.type)) return false;
    if (t.name == "array" || t.name == "matrix" || t.name == "lazy") return one_unlabelled(t);
    if (t.name == "column") return args.size() == 1 && args[0].label;
    if (t.name == "table")
        return !args.empty() && std::all_of(args.begin(), args.end(), [](const TypeArg& a) { return a.label; });
    return false;
}

}  // namespace

// The whole text must be consumed, trailing spaces aside. So 'int x' fails as invalid text rather
// than as an unknown type.
Result<Type> parse_type_text(std::string_view text) {
    TypeTextReader reader{text};
    TRY(Type type, reader.type());
    reader.skip_spaces();
    if (reader.pos != text.size()) return reader.invalid();
    if (!is_value_type(type)) return fail_with("Unknown or unsupported type " + quote_name(text) + ".");
    return type;
}

}  // namespace zerith
