// strftime-style formatting with English names. A date carries no time of day
// and a time no date, so items asking for the missing half are refused rather
// than printed as zeros.
#include <cstdio>
#include <optional>

#include "platform/civil_time.h"

namespace zerith {
namespace {

// format_date and format_time leave one half empty, so only they can fail an item for a missing
// half; format_datetime fills both.
struct Fields {
    std::optional<Date> date;
    std::optional<Time> time;
};

// Default keeps each item's own width and fill, None drops the width, and Space and Zero replace
// the fill but keep the width.
enum class Pad { Default, None, Space, Zero };

constexpr uint32_t NANOS_PER_SECOND = 1'000'000'000;

// The item as written, from its '%' up to `end`, flag included, passed through quote_name for
// error messages.
std::string item_text(std::string_view pattern, size_t start, size_t end) {
    return quote_name(pattern.substr(start, end - start));
}

// Width counts digits only and the sign goes before the fill: -5 at width 4 with '0' gives
// "-0005"; year 987 gives "0987" for %Y, "987" for %-Y and " 987" for %_Y.
void append_number(std::string& out, int64_t value, int width, char default_fill, Pad pad) {
    char fill = pad == Pad::Space ? ' ' : pad == Pad::Zero ? '0' : default_fill;
    if (pad == Pad::None) width = 0;
    char digits[32];
    int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value < 0 ? -value : value));
    if (value < 0) out += '-';
    for (int k = length; k < width; ++k) out += fill;
    out.append(digits, static_cast<size_t>(length));
}

// Week of the year counted from the first `first_weekday` (ISO 1..7) of the
// year; days before it are in week 0.
int64_t week_of_year(Date d, uint32_t first_weekday) {
    int64_t yday = date_day_of_year(d) - 1;
    // How far back the latest `first_weekday` lies (0..6), so yday minus it is the zero-based day
    // that week began; for %W with January 1 a Tuesday, January 1 gives (0 + 7 - 1) / 7 = 0 and
    // Monday January 7 gives (6 + 7 - 0) / 7 = 1.
    int64_t days_since_first = (date_iso_weekday(d) + 7 - first_weekday) % 7;
    return (yday + 7 - days_since_first) / 7;
}

// Fraction digits, cut (not rounded) to `digits` places.
std::string fraction_digits(uint32_t nanos, int digits) {
    // %09u always yields nine digits with leading zeros, so the first `digits` bytes are the
    // leading places: 1,500,000 ns is "001500000", cut to three as "001".
    char text[16];
    std::snprintf(text, sizeof text, "%09u", nanos);
    return std::string(text, static_cast<size_t>(digits));
}

// The fewest of 3, 6 or 9 digits that lose nothing: 250,000,000 gives 3 ("250"), 1,500,000 gives 6
// ("001500"), and 1 gives 9.
int automatic_fraction_digits(uint32_t nanos) {
    if (nanos == 0) return 0;
    if (nanos % 1'000'000 == 0) return 3;
    if (nanos % 1'000 == 0) return 6;
    return 9;
}

// Declared ahead because composite items in append_item format their sub-pattern through it
// recursively.
Result<std::string> format_fields(const Fields& f, std::string_view pattern);

// One item after '%' (and its flags); `spec` is the item letter.
Result<void> append_item(std::string& out, const Fields& f, char spec, Pad pad, std::string_view pattern,
                         size_t start, size_t end) {
    auto need_date = [&]() -> Result<void> {
        if (!f.date)
            return fail_with("The pattern item " + item_text(pattern, start, end) +
                             " needs a date, which a time of day does not have.");
        return {};
    };
    auto need_time = [&]() -> Result<void> {
        if (!f.time)
            return fail_with("The pattern item " + item_text(pattern, start, end) +
                             " needs a time of day, which a date does not have.");
        return {};
    };
    // Composite items reformat a fixed sub-pattern against the same fields, so errors name the
    // inner item: %F applied to a time reports %Y.
    auto expand = [&](std::string_view composite) -> Result<void> {
        TRY(std::string text, format_fields(f, composite));
        out += text;
        return {};
    };
    // When a half is absent these placeholders are computed but not printed, since every item that
    // reads them checks need_date or need_time first.
    YearMonthDay ymd = f.date ? date_to_ymd(*f.date) : YearMonthDay{};
    uint32_t seconds = f.time ? f.time->seconds : 0;
    uint32_t hour = seconds / 3600;
    uint32_t hour12 = hour % 12 == 0 ? 12 : hour % 12;

    switch (spec) {
        case 'Y': TRY_VOID(need_date()); append_number(out, ymd.year, 4, '0', pad); return {};
        case 'C': TRY_VOID(need_date()); append_number(out, ymd.year / 100, 2, '0', pad); return {};
        case 'y': TRY_VOID(need_date()); append_number(out, ymd.year % 100, 2, '0', pad); return {};
        case 'm': TRY_VOID(need_date()); append_number(out, ymd.month, 2, '0', pad); return {};
        case 'd': TRY_VOID(need_date()); append_number(out, ymd.day, 2, '0', pad); return {};
        case 'e': TRY_VOID(need_date()); append_number(out, ymd.day, 2, ' ', pad); return {};
        case 'j': TRY_VOID(need_date()); append_number(out, date_day_of_year(*f.date), 3, '0', pad); return {};
        case 'u': TRY_VOID(need_date()); append_number(out, date_iso_weekday(*f.date), 1, '0', pad); return {};
        // ISO Sunday 7 becomes 0, while Monday through Saturday stay 1..6.
        case 'w': TRY_VOID(need_date()); append_number(out, date_iso_weekday(*f.date) % 7, 1, '0', pad); return {};
        case 'U': TRY_VOID(need_date()); append_number(out, week_of_year(*f.date, 7), 2, '0', pad); return {};
        case 'W': TRY_VOID(need_date()); append_number(out, week_of_year(*f.date, 1), 2, '0', pad); return {};
        // The ISO week-year differs from the calendar year for some days near January 1 and
        // December 31.
        case 'G': TRY_VOID(need_date()); append_number(out, date_iso_week(*f.date).year, 4, '0', pad); return {};
        case 'g': TRY_VOID(need_date()); append_number(out, date_iso_week(*f.date).year % 100, 2, '0', pad); return {};
        case 'V': TRY_VOID(need_date()); append_number(out, date_iso_week(*f.date).week, 2, '0', pad); return {};
        case 'H': TRY_VOID(need_time()); append_number(out, hour, 2, '0', pad); return {};
        case 'k': TRY_VOID(need_time()); append_number(out, hour, 2, ' ', pad); return {};
        case 'I': TRY_VOID(need_time()); append_number(out, hour12, 2, '0', pad); return {};
        case 'l': TRY_VOID(need_time()); append_number(out, hour12, 2, ' ', pad); return {};
        case 'M': TRY_VOID(need_time()); append_number(out, seconds / 60 % 60, 2, '0', pad); return {};
        case 'S': TRY_VOID(need_time()); append_number(out, seconds % 60, 2, '0', pad); return {};
        case 's':
            TRY_VOID(need_date());
            TRY_VOID(need_time());
            // Days since 1970-01-01 times 86400 plus the time of day, with no zone applied:
            // 1970-01-02 01:00:00 gives 90000, and 1969-12-31 23:00:00 gives -3600.
            append_number(out, int64_t{f.date->days} * 86400 + seconds, 1, '0', pad);
            return {};
        default: break;
    }
    // The remaining items are not numbers, so a padding flag has no meaning.
    if (pad != Pad::Default) return fail_with("The pattern item " + item_text(pattern, start, end) + " is not known.");
    switch (spec) {
        case 'B': TRY_VOID(need_date()); out += month_name(ymd.month); return {};
        case 'b':
        // The abbreviation is the first three letters of the English name, e.g. "Sep".
        case 'h': TRY_VOID(need_date()); out += month_name(ymd.month).substr(0, 3); return {};
        case 'A': TRY_VOID(need_date()); out += weekday_name(date_iso_weekday(*f.date)); return {};
        case 'a': TRY_VOID(need_date()); out += weekday_name(date_iso_weekday(*f.date)).substr(0, 3); return {};
        // Hour 0 counts as AM and hour 12 as PM.
        case 'p': TRY_VOID(need_time()); out += hour < 12 ? "AM" : "PM"; return {};
        case 'P': TRY_VOID(need_time()); out += hour < 12 ? "am" : "pm"; return {};
        case 'f': TRY_VOID(need_time()); out += fraction_digits(f.time->nanos, 9); return {};
        case 'D':
        case 'x': return expand("%m/%d/%y");
        case 'F': return expand("%Y-%m-%d");
        case 'v': return expand("%e-%b-%Y");
        case 'R': return expand("%H:%M");
        case 'T':
        case 'X': return expand("%H:%M:%S");
        case 'r': return expand("%I:%M:%S %p");
        case 'c': return expand("%a %b %e %H:%M:%S %Y");
        case 'n': out += '\n'; return {};
        case 't': out += '\t'; return {};
        case '%': out += '%'; return {};
        case 'z':
        case 'Z':
        case '+':
            return fail_with("The pattern item " + item_text(pattern, start, end) +
                             " needs a time zone, which dates and times here do not have.");
        default: return fail_with("The pattern item " + item_text(pattern, start, end) + " is not known.");
    }
}

// Fraction items: "%.f" (3, 6 or 9 digits as needed, nothing when whole),
// "%.3f" "%.6f" "%.9f" (with the dot) and "%3f" "%6f" "%9f" (without).
// Returns the index after the item, or nullopt when this is no fraction item.
Result<std::optional<size_t>> append_fraction(std::string& out, const Fields& f, std::string_view pattern,
                                              size_t start, size_t i) {
    // Example at 0.123456789 s: "%.3f" writes ".123" and returns the index past 'f', and "%6f"
    // writes "123456".
    bool dot = i < pattern.size() && pattern[i] == '.';
    size_t k = dot ? i + 1 : i;
    int digits = -1;
    if (k < pattern.size() && (pattern[k] == '3' || pattern[k] == '6' || pattern[k] == '9')) digits = pattern[k++] - '0';
    // Without a dot a digit is required, so a plain "%f" returns nullopt and reaches append_item's
    // nine-digit form; "%.x" and "%3x" also return nullopt and end up as unknown items.
    if (k >= pattern.size() || pattern[k] != 'f' || (!dot && digits < 0)) return std::nullopt;
    ++k;
    if (!f.time)
        return fail_with("The pattern item " + item_text(pattern, start, k) +
                         " needs a time of day, which a date does not have.");
    uint32_t nanos = f.time->nanos;
    if (digits < 0) digits = automatic_fraction_digits(nanos);
    // The dot is written only with digits, so "%.f" on a whole second writes nothing at all.
    if (dot && digits > 0) out += '.';
    out += fraction_digits(nanos, digits);
    return k;
}

Result<std::string> format_fields(const Fields& f, std::string_view pattern) {
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] != '%') {
            out += pattern[i++];
            continue;
        }
        size_t start = i++;
        if (i >= pattern.size()) return fail_with("The date/time pattern ends with a lone \"%\".");
        // Fraction items are tried before flags and letters, since their digits 3, 6 and 9 would
        // otherwise be taken as the item letter.
        TRY(std::optional<size_t> after_fraction, append_fraction(out, f, pattern, start, i));
        if (after_fraction) {
            i = *after_fraction;
            continue;
        }
        Pad pad = Pad::Default;
        // At most one flag is read: in "%-_d" the '_' becomes the item letter and fails as
        // unknown.
        switch (pattern[i]) {
            case '-': pad = Pad::None; ++i; break;
            case '_': pad = Pad::Space; ++i; break;
            case '0': pad = Pad::Zero; ++i; break;
            default: break;
        }
        if (i >= pattern.size()) return fail_with("The date/time pattern ends with an unfinished item.");
        // Items are ASCII letters; a multi-byte character after '%' is quoted whole.
        size_t end = i + 1;
        while (end < pattern.size() && (static_cast<unsigned char>(pattern[end]) & 0xC0) == 0x80) ++end;
        TRY_VOID(append_item(out, f, pattern[i], pad, pattern, start, end));
        i = end;
    }
    return out;
}

}  // namespace

// The time half is empty, so any time item fails with a message naming it.
Result<std::string> format_date(Date d, std::string_view pattern) { return format_fields({d, std::nullopt}, pattern); }

Result<std::string> format_time(Time t, std::string_view pattern) { return format_fields({std::nullopt, t}, pattern); }

// Both halves are present, so failures come only from unknown items, misplaced flags, zone items
// and unfinished patterns.
Result<std::string> format_datetime(DateTime dt, std::string_view pattern) {
    return format_fields({dt.date, dt.time}, pattern);
}

}  // namespace zerith
