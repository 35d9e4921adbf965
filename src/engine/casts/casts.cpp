// The cast table, built once on first lookup and read-only afterwards.
#include "engine/casts/casts.h"

#include <set>

#include "engine/casts/cast_table.h"

namespace zerith {

// The line break separates the two halves: "date" and "year" give "date\nyear", and cast_targets
// splits the key on that separator.
std::string cast_key(std::string_view source, std::string_view target) {
    std::string key(source);
    key += '\n';
    key += target;
    return key;
}

void register_cast(CastTable& table, std::string_view source, std::string_view target,
                   std::string_view result, CastFunction convert) {
    // insert_or_assign lets a later registration for the same pair replace the earlier one, so the
    // call order in build_cast_rules decides which rule wins.
    table.insert_or_assign(cast_key(source, target), CastRule{Type::flat(std::string(result)), std::move(convert)});
}

Result<int64_t> expect_int(const Value& value) {
    if (value.is_int()) return value.int_value();
    return fail_with("Expected integer");
}

Result<Decimal> expect_decimal(const Value& value) {
    if (value.is_decimal()) return value.decimal_value();
    return fail_with("Expected decimal");
}

namespace {

// Calendar casts are registered first, then number casts, then text casts; on a duplicate key the
// later one wins.
CastTable build_cast_rules() {
    CastTable table;
    register_calendar_casts(table);
    register_number_casts(table);
    register_text_casts(table);
    return table;
}

// Function-local static: initialised once, safely, whichever thread asks first.
const CastTable& cast_rules() {
    static const CastTable CAST_RULES = build_cast_rules();
    return CAST_RULES;
}

}  // namespace

const CastRule* lookup_cast(std::string_view source_type, std::string_view target) {
    auto found = cast_rules().find(cast_key(source_type, target));
    // The pointer points into the static table, which is never changed after it is built, so it
    // stays valid for the rest of the process.
    return found == cast_rules().end() ? nullptr : &found->second;
}

std::vector<std::string> cast_targets() {
    std::set<std::string> targets;
    // The target is everything after the first line break, and std::set sorts the targets and
    // keeps each only once, so "text" appears once even though many sources cast to it.
    for (const auto& entry : cast_rules()) targets.insert(entry.first.substr(entry.first.find('\n') + 1));
    return {targets.begin(), targets.end()};
}

}  // namespace zerith
