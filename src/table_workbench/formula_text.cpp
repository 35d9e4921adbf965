#include "table_workbench/formula_text.h"

#include <optional>
#include <unordered_set>

#include "platform/ascii_case.h"
#include "platform/unicode.h"

namespace zerith {

namespace {

bool is_identifier_start(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_identifier_char(char c) { return is_identifier_start(c) || (c >= '0' && c <= '9'); }

// Letters, numbers and the underscore in any script.
bool is_word_char(char32_t c) { return c == '_' || unicode::is_alphanumeric(c); }

// The character that ends just before byte `at`, if any.
std::optional<char32_t> character_before(std::string_view text, size_t at) {
    if (at == 0) return std::nullopt;
    size_t lead = at - 1;
    while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    return unicode::decode_next(text, lead);
}

// A name may start a match only where no word character or `]` precedes it.
bool may_start_name(std::string_view text, size_t at) {
    auto before = character_before(text, at);
    return !before || (*before != ']' && !is_word_char(*before));
}

}  // namespace

std::string rewrite_column_casts(std::string_view formula, const std::vector<std::string>& columns) {
    std::unordered_set<std::string> lower_columns;
    for (const std::string& column : columns) lower_columns.insert(unicode::to_lower(column));
    std::string out;
    out.reserve(formula.size());
    size_t copied = 0;
    size_t i = 0;
    while (i < formula.size()) {
        if (!is_identifier_start(formula[i]) || !may_start_name(formula, i)) {
            ++i;
            continue;
        }
        // The name runs as far as it can: a shorter one is always followed by
        // another name character, never by "::", and no name starts inside it.
        size_t end = i + 1;
        while (end < formula.size() && is_identifier_char(formula[end])) ++end;
        std::string_view name = formula.substr(i, end - i);
        if (formula.substr(end).starts_with("::") && lower_columns.contains(ascii_lower(name))) {
            out.append(formula, copied, i - copied);
            out += '[';
            out += name;
            out += "]::";
            copied = end + 2;
            i = copied;
            continue;
        }
        i = end;
    }
    out.append(formula, copied);
    return out;
}

std::string extend_source(std::string_view column_name, std::string_view formula) {
    // Escapes only what the language's string literal needs: a `$` before `{`
    // would otherwise start an interpolation inside the column name, and JSON
    // escapes such as \r or \u0001 are not escapes of this language.
    std::string literal = "\"";
    for (char c : column_name) {
        switch (c) {
            case '"': literal += "\\\""; break;
            case '\\': literal += "\\\\"; break;
            case '$': literal += "\\$"; break;
            case '\n': literal += "\\n"; break;
            case '\t': literal += "\\t"; break;
            default: literal += c;
        }
    }
    literal += '"';
    return "extend(data, " + literal + ", " + std::string(formula) + ")";
}

}  // namespace zerith
