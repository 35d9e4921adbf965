#include <cstdio>

#include "engine/error/error.h"
#include "platform/unicode.h"

namespace zerith {
namespace {

// Messages must stay readable on one line and show invisible characters, so
// anything that would not print as itself is spelled out.
void append_escaped(std::string& out, char32_t c, char32_t quote) {
    switch (c) {
        case U'\\': out += "\\\\"; return;
        case U'\t': out += "\\t"; return;
        case U'\r': out += "\\r"; return;
        case U'\n': out += "\\n"; return;
        case U'\0': out += "\\0"; return;
        default: break;
    }
    if (c == quote) {
        out += '\\';
        out += static_cast<char>(c);
    } else if (unicode::is_combining_mark(c) || !unicode::is_printable(c)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
        out += hex;
    } else {
        unicode::append_utf8(out, c);
    }
}

}  // namespace

std::string quote_name(std::string_view name) {
    std::string out = "\"";
    size_t i = 0;
    while (i < name.size()) {
        auto c = unicode::decode_next(name, i);
        if (!c) {
            // Engine text is valid UTF-8; a stray byte still leaves a visible mark.
            append_escaped(out, 0xFFFD, U'"');
            ++i;
            continue;
        }
        append_escaped(out, *c, U'"');
    }
    out += '"';
    return out;
}

std::string quote_char(char32_t c) {
    std::string out = "'";
    append_escaped(out, c, U'\'');
    out += '\'';
    return out;
}

}  // namespace zerith
