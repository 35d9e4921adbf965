/*
 * Turns a comma-separated schema text into column entries, and trims Unicode white space from
 * text. parse_schema_spec cuts the text at each comma and trims every item with trim_text. It
 * splits the item at its first colon, converts the name to snake case and checks the lowercased
 * type against EDITOR_TYPES. The first problem found ends parsing with that error.
 */
#include "table_workbench/schema_spec.h"

#include <algorithm>
#include <unordered_set>

#include "engine/values/collection.h"
#include "platform/unicode.h"

namespace zerith {

namespace {

std::string joined_editor_types() {
    std::string out;
    for (std::string_view type : EDITOR_TYPES) {
        if (!out.empty()) out += ", ";
        out += type;
    }
    return out;
}

// decode_next moves `next` past the character it decodes, so callers learn where the following
// character starts.
bool is_space_at(std::string_view text, size_t at, size_t& next) {
    next = at;
    auto c = unicode::decode_next(text, next);
    return c && unicode::is_whitespace(*c);
}

}  // namespace

bool is_editor_type(std::string_view type) {
    return std::find(EDITOR_TYPES.begin(), EDITOR_TYPES.end(), type) != EDITOR_TYPES.end();
}

std::string_view trim_text(std::string_view text) {
    size_t start = 0;
    size_t next = 0;
    while (start < text.size() && is_space_at(text, start, next)) start = next;
    size_t end = text.size();
    while (end > start) {
        // Step back to the first byte of the last character.
        size_t lead = end - 1;
        while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
        // Stops unless the last character is white space that ends exactly at `end`.
        if (!is_space_at(text, lead, next) || next != end) break;
        end = lead;
    }
    return text.substr(start, end - start);
}

Result<std::vector<SchemaEntry>> parse_schema_spec(std::string_view spec) {
    std::vector<SchemaEntry> entries;
    std::unordered_set<std::string> seen;
    size_t start = 0;
    // The `<=` also reads the item after the last comma: with "a:text," the empty tail is read and
    // then skipped, and start becomes size + 1, which ends the loop.
    while (start <= spec.size()) {
        size_t comma = std::min(spec.find(',', start), spec.size());
        std::string_view item = trim_text(spec.substr(start, comma - start));
        start = comma + 1;
        if (item.empty()) continue;
        // Only the first colon separates, so any later colon stays in the type and fails the type
        // check.
        size_t colon = item.find(':');
        if (colon == std::string_view::npos) return fail_with("Schema item " + quote_name(item) + " must use name:type.");
        std::string_view written_name = trim_text(item.substr(0, colon));
        // Lowercasing lets "TEXT" match "text".
        std::string type = unicode::to_lower(trim_text(item.substr(colon + 1)));
        if (written_name.empty()) return fail_with("Column name cannot be empty.");
        std::string name = to_snake_case(written_name);
        if (name.empty())
            return fail_with("Column name " + quote_name(written_name) +
                             " has no letters or digits to build a column name from.");
        // Names are compared after conversion, so two written names that convert to the same name
        // clash.
        if (!seen.insert(name).second) return fail_with("Duplicate column name " + quote_name(name) + ".");
        if (!is_editor_type(type))
            return fail_with("Unknown type " + quote_name(type) + ". Choose from: " + joined_editor_types() + ".");
        entries.push_back(SchemaEntry{std::move(name), std::move(type), ""});
    }
    // An empty text, or one of only commas and spaces, ends here.
    if (entries.empty()) return fail_with("Define at least one column, for example name:text, qty:tonnage.");
    return entries;
}

}  // namespace zerith
