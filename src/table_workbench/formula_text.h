// The source text that computes one formula column through extend().
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zerith {

// Turns `name::` into `[name]::` wherever `name` names one of `columns`
// (ignoring case) and is not itself the tail of a longer word or of `]`: users
// write `price::DECIMAL` meaning the row's price, which would otherwise read a
// variable.
std::string rewrite_column_casts(std::string_view formula, const std::vector<std::string>& columns);

// "extend(data, <name as a string literal>, <formula>)".
std::string extend_source(std::string_view column_name, std::string_view formula);

}  // namespace zerith
