// Building blocks of the cast table, shared by the files that fill it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "engine/casts/casts.h"

namespace zerith {

// Keyed by "source\ntarget"; a line break appears in no type text.
using CastTable = std::unordered_map<std::string, CastRule>;

std::string cast_key(std::string_view source, std::string_view target);
// One entry; the result type is the keyword without arguments.
void register_cast(CastTable& table, std::string_view source, std::string_view target,
                   std::string_view result, CastFunction convert);

void register_calendar_casts(CastTable& table);
void register_number_casts(CastTable& table);
void register_text_casts(CastTable& table);

// The payload a conversion expects; the table only hands each conversion its own
// source type, so these failures guard against misuse by other callers.
template <class T>
Result<T> expect_payload(const Value& value, std::string_view message) {
    if (const T* payload = std::get_if<T>(static_cast<const ValueVariant*>(&value))) return *payload;
    return fail_with(std::string(message));
}
Result<int64_t> expect_int(const Value& value);
Result<Decimal> expect_decimal(const Value& value);

}  // namespace zerith
