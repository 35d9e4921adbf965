/*
 * Decodes and encodes UTF-8, and answers character-class, case and display-width questions from
 * generated tables. Lookups are binary searches over sorted rows: range rows for general category
 * and width, and exact rows for case mappings of up to three code points. Whole-string case
 * conversion decodes to UTF-32, replacing invalid bytes, then maps each character, choosing the
 * lower form of capital sigma by its neighbours. Pure ASCII text skips decoding. Most predicates
 * answer ASCII inline and fall back to the category table.
 */
#include "platform/unicode.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace zerith::unicode {
namespace {

// Defined with its members by the generated tables.
enum class Category : uint8_t;

struct CategoryRange {
    char32_t lo;
    char32_t hi;
    Category category;
};

struct CaseMapping {
    char32_t code_point;
    char32_t to[3];  // unused slots are 0
};

struct WidthRange {
    char32_t lo;
    char32_t hi;
    int width;
};

#include "unicode_tables.inc"

constexpr char32_t MAX_SCALAR = 0x10FFFF;
constexpr char32_t VARIATION_SELECTOR_16 = 0xFE0F;

template <class Row>
const Row* find_range(std::span<const Row> rows, char32_t c) {
    // upper_bound finds the first row starting after c, so the row before it is the only
    // candidate; rows must be sorted by lo and not overlap. A c in a gap between rows finds
    // nothing.
    auto it = std::upper_bound(rows.begin(), rows.end(), c,
                               [](char32_t value, const Row& row) { return value < row.lo; });
    if (it == rows.begin()) return nullptr;
    --it;
    return c <= it->hi ? &*it : nullptr;
}

Category category_of(char32_t c) {
    const CategoryRange* row = find_range<CategoryRange>(CATEGORY_RANGES, c);
    // Code points in no row count as unassigned.
    return row ? row->category : Category::Cn;
}

bool category_in(char32_t c, std::initializer_list<Category> categories) {
    Category cat = category_of(c);
    return std::find(categories.begin(), categories.end(), cat) != categories.end();
}

const CaseMapping* find_mapping(std::span<const CaseMapping> rows, char32_t c) {
    auto it = std::lower_bound(rows.begin(), rows.end(), c,
                               [](const CaseMapping& row, char32_t value) { return row.code_point < value; });
    return it != rows.end() && it->code_point == c ? &*it : nullptr;
}

void append_mapped(std::string& out, std::span<const CaseMapping> rows, char32_t c) {
    const CaseMapping* row = find_mapping(rows, c);
    if (!row) {
        append_utf8(out, c);
        return;
    }
    // Writes each nonzero slot in order, so one character may become up to three.
    for (char32_t m : row->to)
        if (m != 0) append_utf8(out, m);
}

// Letters and marks that may sit inside a word for the final-sigma rule
// (Cased / Case_Ignorable approximated by general category).
bool is_cased(char32_t c) { return category_in(c, {Category::Lu, Category::Ll, Category::Lt}); }
bool is_case_ignorable(char32_t c) {
    return c == U'\'' || c == U'.' || c == U':' || c == 0x00B7 || c == 0x2019 ||
           category_in(c, {Category::Mn, Category::Me, Category::Cf, Category::Lm, Category::Sk});
}

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

// Engine text is valid UTF-8; a stray byte becomes U+FFFD rather than vanishing.
std::u32string decode_lossy(std::string_view s) {
    std::u32string chars;
    size_t i = 0;
    while (i < s.size()) {
        auto c = decode_next(s, i);
        // A failed decode leaves i in place, so each replacement skips one byte: the cut-off
        // sequence E2 82 becomes two U+FFFD.
        if (!c) {
            chars.push_back(0xFFFD);
            ++i;
        } else {
            chars.push_back(*c);
        }
    }
    return chars;
}

// Capital sigma becomes final sigma at the end of a word, as the full
// lower-case mapping of whole texts requires.
bool is_final_sigma(const std::u32string& chars, size_t at) {
    // Looks back past case-ignorable characters to the nearest other one, which must be cased.
    // Then it looks forward the same way, where a cased character means the sigma is inside a
    // word. ΟΔΟΣ ends in final sigma; ΣΑ keeps the ordinary form.
    size_t before = at;
    bool cased_before = false;
    while (before > 0) {
        char32_t c = chars[--before];
        if (is_case_ignorable(c)) continue;
        cased_before = is_cased(c);
        break;
    }
    if (!cased_before) return false;
    for (size_t after = at + 1; after < chars.size(); ++after) {
        char32_t c = chars[after];
        if (is_case_ignorable(c)) continue;
        return !is_cased(c);
    }
    return true;
}

}  // namespace

std::optional<char32_t> decode_next(std::string_view s, size_t& i) {
    if (i >= s.size()) return std::nullopt;
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length;
    char32_t c;
    char32_t min_value;
    // The lead byte's high bits give the length and its low bits start the value. min_value is the
    // smallest scalar needing that length, so C0 80 decodes to 0 and is rejected as overlong.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, min_value = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, min_value = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, min_value = 0x10000;
    } else {
        return std::nullopt;
    }
    // i < s.size() here, so the subtraction cannot wrap; a sequence cut off by the end is
    // rejected.
    if (s.size() - i < length) return std::nullopt;
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (c < min_value || c > MAX_SCALAR || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    i += length;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    // The byte count follows the value: below 0x80 one byte, below 0x800 two, below 0x10000 three,
    // else four. U+20AC gives E2 82 AC.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string to_utf8(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

size_t count_chars(std::string_view s) {
    // Every byte that is not a continuation byte starts a scalar.
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char b) {
        return (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    }));
}

// Approximation of the Alphabetic property: the letter categories and letter
// numbers. Other_Alphabetic (vowel signs and similar marks) is not in the
// general-category data, so those marks count as non-alphabetic.
bool is_alphabetic(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return category_in(c, {Category::Lu, Category::Ll, Category::Lt, Category::Lm, Category::Lo, Category::Nl});
}

bool is_numeric(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return category_in(c, {Category::Nd, Category::Nl, Category::No});
}

bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

bool is_decimal_digit(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return category_of(c) == Category::Nd;
}

bool is_whitespace(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // The remaining spaces, U+2000 to U+200A, form one range.
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_combining_mark(char32_t c) {
    if (c < 0x300) return false;
    return category_in(c, {Category::Mn, Category::Mc, Category::Me});
}

bool is_word_char(char32_t c) {
    if (c < 0x80) return c == '_' || (c >= '0' && c <= '9') || is_alphabetic(c);
    if (c == 0x200C || c == 0x200D) return true;  // Join_Control
    return is_alphabetic(c) || category_in(c, {Category::Nd, Category::Mn, Category::Mc, Category::Me, Category::Pc});
}

bool is_printable(char32_t c) {
    // ASCII space counts as printable, while other space separators such as U+00A0 fall in Zs and
    // do not.
    if (c < 0x80) return c >= 0x20 && c < 0x7F;
    if (c > MAX_SCALAR) return false;
    return !category_in(c, {Category::Cc, Category::Cf, Category::Cs, Category::Co, Category::Cn,
                            Category::Zl, Category::Zp, Category::Zs});
}

void append_lower(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        return;
    }
    // Characters with no row in the table are written unchanged.
    append_mapped(out, std::span(LOWER_MAPPINGS), c);
}

void append_upper(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
        return;
    }
    append_mapped(out, std::span(UPPER_MAPPINGS), c);
}

std::string to_lower(std::string_view s) {
    std::string out;
    // The reserve is only a starting size; non-ASCII mappings may write more bytes than the input
    // has.
    out.reserve(s.size());
    // Names and keywords are nearly always ASCII: skip decoding for them.
    if (is_ascii(s)) {
        for (char c : s) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
        return out;
    }
    std::u32string chars = decode_lossy(s);
    for (size_t k = 0; k < chars.size(); ++k) {
        constexpr char32_t CAPITAL_SIGMA = 0x03A3, FINAL_SIGMA = 0x03C2;
        if (chars[k] == CAPITAL_SIGMA && is_final_sigma(chars, k))
            append_utf8(out, FINAL_SIGMA);
        else
            append_lower(out, chars[k]);
    }
    return out;
}

std::string to_upper(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    if (is_ascii(s)) {
        for (char c : s) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
        return out;
    }
    for (char32_t c : decode_lossy(s)) append_upper(out, c);
    return out;
}

int char_width(char32_t c) {
    // Printable ASCII skips the table. Everything else, ASCII controls included, takes its row's
    // width, or 1 when no row covers it.
    if (c >= 0x20 && c < 0x7F) return 1;
    const WidthRange* row = find_range<WidthRange>(WIDTH_RANGES, c);
    return row ? row->width : 1;
}

size_t display_width(std::string_view s) {
    size_t width = 0;
    size_t i = 0;
    // previous holds the width just counted, so only a selector right after a width-1 character
    // widens it.
    int previous = 0;
    while (i < s.size()) {
        auto c = decode_next(s, i);
        if (!c) {
            ++i;
            width += 1;  // shown as a replacement character
            previous = 1;
            continue;
        }
        // The emoji variation selector turns a narrow base into a wide emoji.
        if (*c == VARIATION_SELECTOR_16 && previous == 1) {
            // Adds one column, making the pair two wide. previous becomes 2, so a repeated
            // selector is measured by char_width instead.
            width += 1;
            previous = 2;
            continue;
        }
        previous = char_width(*c);
        width += static_cast<size_t>(previous);
    }
    return width;
}

}  // namespace zerith::unicode
