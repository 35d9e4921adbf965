// Unicode services from tables generated at build time (tools/gen_unicode_tables.py).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zerith::unicode {

// UTF-8: decode the scalar at byte offset i and advance i; nullopt on bad input.
std::optional<char32_t> decode_next(std::string_view s, size_t& i);
void append_utf8(std::string& out, char32_t c);
std::string to_utf8(char32_t c);
// Number of scalar values in valid UTF-8 text.
size_t count_chars(std::string_view s);

bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);             // Nd, Nl, No
bool is_alphanumeric(char32_t c);        // alphabetic or numeric
bool is_decimal_digit(char32_t c);       // Nd (what \d matches)
bool is_whitespace(char32_t c);          // the White_Space property
bool is_combining_mark(char32_t c);      // Mn, Mc, Me
bool is_word_char(char32_t c);           // what \w matches: alphabetic, Nd, marks, Pc, joiners
bool is_printable(char32_t c);           // not Cc, Cf, Cs, Co, Cn, Zl, Zp, or Zs other than U+0020

// Full case mappings (may give more than one character).
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
void append_lower(std::string& out, char32_t c);
void append_upper(std::string& out, char32_t c);

// Terminal display width: 2 for East Asian Wide/Fullwidth and emoji
// presentation, 0 for combining marks and other zero-width characters, else 1.
int char_width(char32_t c);
size_t display_width(std::string_view s);

}  // namespace zerith::unicode
