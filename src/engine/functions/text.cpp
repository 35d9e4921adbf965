/*
 * Text functions for the "Text" group: case mapping, character-based slicing, searching,
 * replacing, trimming and padding, followed by the entries from register_text_collections. Each
 * function pairs a result function, which refuses wrong argument types at check time, with an
 * implementation that checks the value kinds again at run time. Positions and lengths count
 * characters rather than bytes, through char_offset, which agrees with unicode::count_chars.
 * replace, pad_left and pad_right compute their output size first and pass it to check_text_size,
 * which enforces TEXT_LIMIT_BYTES and charges memory before the text is built.
 */
#include "engine/functions/text.h"

#include <algorithm>

#include "engine/error/work_meter.h"
#include "engine/functions/helpers.h"
#include "engine/functions/text_support.h"
#include "platform/unicode.h"

namespace zerith {

// A size exactly at the limit is allowed. Below it, the result of charge_memory, including any
// failure, is returned.
Result<void> check_text_size(std::string_view function, uint64_t bytes) {
    if (bytes > TEXT_LIMIT_BYTES)
        return fail_with(std::string(function) + "() would produce a text of " + std::to_string(bytes) +
                         " bytes; the limit is " + std::to_string(TEXT_LIMIT_BYTES) + ".");
    return charge_memory(bytes);
}

// Returns the byte offset where character number index starts, or text.size() when index is at or
// past the end. In "née", where é takes two bytes, index 2 gives byte 3.
size_t char_offset(std::string_view text, uint64_t index) {
    // Every byte that is not a continuation byte starts a character, as in
    // unicode::count_chars, so offsets and lengths agree.
    uint64_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen++ == index) return i;
    }
    return text.size();
}

namespace {

// --- case -----------------------------------------------------------------

ResultTypeFn text_result_named(std::string name) {
    // The function name is captured so each message names its own function.
    return [name = std::move(name)](const std::vector<Type>& args, const Call& call) -> Result<Type> {
        if (!is_text(args[0])) return refuse(call, name + "() requires text.");
        return Type::flat("text");
    };
}

using TextMapping = std::string (*)(std::string_view);

EagerImpl text_mapping_named(std::string name, TextMapping mapping) {
    // The same wrapper serves upper, lower, title and capitalize; only the mapping pointer
    // differs.
    return [name = std::move(name), mapping](std::vector<Value>& args) -> Result<Value> {
        if (!args[0].is<std::string>()) return fail_with(name + "() requires text.");
        return Value::text(mapping(args[0].as<std::string>()));
    };
}

// The mapped text can be longer than the input, as the registered example "straße" → "STRASSE"
// shows.
std::string upper_text(std::string_view text) { return unicode::to_upper(text); }
std::string lower_text(std::string_view text) { return unicode::to_lower(text); }

// Each letter is upper-cased at the start of a run of letters and lower-cased
// inside it; anything else ends the run, so "o'neil" becomes "O'Neil".
std::string title_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_word = false;
    size_t i = 0;
    while (i < text.size()) {
        size_t begin = i;
        // A byte that does not decode is copied raw, one byte at a time, and ends the current word
        // like any non-letter.
        std::optional<char32_t> c = unicode::decode_next(text, i);
        if (!c) i = begin + 1;
        // For "hello wORLD", h and w start runs and are upper-cased, and the rest are lowered,
        // giving "Hello World".
        if (c && unicode::is_alphabetic(*c)) {
            if (in_word) unicode::append_lower(out, *c);
            else unicode::append_upper(out, *c);
            in_word = true;
        } else {
            out.append(text.substr(begin, i - begin));
            in_word = false;
        }
    }
    return out;
}

// The rest is cut from the whole text's lower-case form, not lowered on its
// own, so a final sigma still sees the letter before it. The first
// character's own lower form is context-free, which makes the cut exact.
std::string capitalize_text(std::string_view text) {
    // For "hELLO world", first is "h" and becomes "H". The whole text lowers to "hello world", and
    // cutting lower("h").size() = 1 byte leaves "ello world".
    if (text.empty()) return {};
    size_t first_end = char_offset(text, 1);
    std::string_view first = text.substr(0, first_end);
    std::string out = unicode::to_upper(first);
    out += unicode::to_lower(text).substr(unicode::to_lower(first).size());
    return out;
}

// --- left, right, mid -----------------------------------------------------

ResultTypeFn text_slice_result(std::string name) {
    return [name = std::move(name)](const std::vector<Type>& args, const Call& call) -> Result<Type> {
        if (!is_text(args[0])) return refuse(call, name + "() requires text as its first argument.");
        // The character count is optional and is checked only when given.
        if (args.size() == 2 && !is_int(args[1]))
            return refuse(call, name + "()'s character count must be a whole number.");
        return Type::flat("text");
    };
}

struct SliceArgs {
    std::string_view text;
    uint64_t count;
};

// The count defaults to 1 and a negative count is refused, which makes the unsigned cast exact.
Result<SliceArgs> slice_args(const std::vector<Value>& args) {
    if (!args[0].is<std::string>()) return fail_with("Expected text.");
    int64_t count = 1;
    if (args.size() == 2) {
        if (!args[1].is_int()) return fail_with("Character count must be a whole number.");
        count = args[1].int_value();
    }
    if (count < 0) return fail_with("Character count cannot be negative.");
    return SliceArgs{args[0].as<std::string>(), static_cast<uint64_t>(count)};
}

Result<Value> left_impl(std::vector<Value>& args) {
    TRY(SliceArgs slice, slice_args(args));
    // The end byte is the offset of character number count, so a count past the length takes the
    // whole text. left("container", 3) ends at byte 3, giving "con".
    return Value::text(std::string(slice.text.substr(0, char_offset(slice.text, slice.count))));
}

Result<Value> right_impl(std::vector<Value>& args) {
    TRY(SliceArgs slice, slice_args(args));
    uint64_t length = unicode::count_chars(slice.text);
    // skip is clamped at 0. For "container", with 9 characters and a count of 3, skip is 6, giving
    // "ner".
    uint64_t skip = length > slice.count ? length - slice.count : 0;
    return Value::text(std::string(slice.text.substr(char_offset(slice.text, skip))));
}

// Shared by mid_result and mid_impl so check-time and run-time messages match.
constexpr std::string_view MID_START_TYPE = "mid()'s start index must be a whole number.";
constexpr std::string_view MID_COUNT_TYPE = "mid()'s character count must be a whole number.";

Result<Type> mid_result(const std::vector<Type>& args, const Call& call) {
    if (!is_text(args[0])) return refuse(call, "mid() requires text as its first argument.");
    if (!is_int(args[1])) return refuse(call, std::string(MID_START_TYPE));
    if (!is_int(args[2])) return refuse(call, std::string(MID_COUNT_TYPE));
    return Type::flat("text");
}

Result<Value> mid_impl(std::vector<Value>& args) {
    if (!args[0].is<std::string>()) return fail_with("mid() requires text.");
    if (!args[1].is_int()) return fail_with(std::string(MID_START_TYPE));
    if (!args[2].is_int()) return fail_with(std::string(MID_COUNT_TYPE));
    int64_t start = args[1].int_value();
    int64_t count = args[2].int_value();
    if (start < 0) return fail_with("mid()'s start index cannot be negative.");
    if (count < 0) return fail_with("mid()'s character count cannot be negative.");
    std::string_view text = args[0].as<std::string>();
    // A start past the end gives begin = size, so the result is empty. mid("container", 3, 3)
    // leaves the rest as "tainer" and takes its first 3 characters, "tai".
    size_t begin = char_offset(text, static_cast<uint64_t>(start));
    std::string_view rest = text.substr(begin);
    return Value::text(std::string(rest.substr(0, char_offset(rest, static_cast<uint64_t>(count)))));
}

// --- search, replace, trim --------------------------------------------------

ResultTypeFn all_text_result(std::string name, std::string result) {
    // Every argument must be text. The result type is set per function: "text" for replace and
    // trim, "boolean" for the tests.
    return [name = std::move(name), result = std::move(result)](const std::vector<Type>& args,
                                                                const Call& call) -> Result<Type> {
        for (const auto& t : args)
            if (!is_text(t)) return refuse(call, name + "() only works on text.");
        return Type::flat(result);
    };
}

// The texts of every argument, or the function's only-works-on-text failure.
Result<std::vector<std::string_view>> text_args(const std::vector<Value>& args, std::string_view name) {
    // The views point into args' strings and stay valid only while args does.
    std::vector<std::string_view> texts;
    for (const auto& v : args) {
        if (!v.is<std::string>()) return fail_with(std::string(name) + "() only works on text.");
        texts.push_back(v.as<std::string>());
    }
    return texts;
}

Result<Value> contains_impl(std::vector<Value>& args) {
    TRY(auto texts, text_args(args, "contains"));
    // The search is byte-wise and case-sensitive; an empty part is found at position 0, so it
    // gives true.
    return Value(texts[0].find(texts[1]) != std::string_view::npos);
}

Result<Value> starts_with_impl(std::vector<Value>& args) {
    TRY(auto texts, text_args(args, "starts_with"));
    return Value(texts[0].starts_with(texts[1]));
}

Result<Value> ends_with_impl(std::vector<Value>& args) {
    TRY(auto texts, text_args(args, "ends_with"));
    return Value(texts[0].ends_with(texts[1]));
}

Result<Value> replace_impl(std::vector<Value>& args) {
    TRY(auto texts, text_args(args, "replace"));
    std::string_view text = texts[0];
    std::string_view search = texts[1];
    std::string_view replacement = texts[2];
    // With an empty search the scan below would never advance.
    if (search.empty()) return fail_with("replace()'s search text cannot be empty.");
    // The first pass counts non-overlapping matches so the exact output size can be checked and
    // reserved before building. "a-b-c" has 2 matches: 5 − 2 + 2 = 5 bytes.
    uint64_t occurrences = 0;
    for (size_t at = text.find(search); at != std::string_view::npos; at = text.find(search, at + search.size()))
        ++occurrences;
    uint64_t size = text.size() - occurrences * search.size() + occurrences * replacement.size();
    TRY_VOID(check_text_size("replace", size));
    std::string out;
    out.reserve(size);
    size_t from = 0;
    // The second pass resumes after each match, so it finds the same matches the count found.
    for (size_t at = text.find(search); at != std::string_view::npos; at = text.find(search, from)) {
        out.append(text.substr(from, at - from));
        out.append(replacement);
        from = at + search.size();
    }
    out.append(text.substr(from));
    return Value::text(std::move(out));
}

Result<Value> trim_impl(std::vector<Value>& args) {
    TRY(auto texts, text_args(args, "trim"));
    std::string_view text = texts[0];
    // begin starts past the end and end at 0, so an empty or all-whitespace text leaves begin >=
    // end and yields empty text. Bytes that do not decode count as content.
    size_t begin = text.size();
    size_t end = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t at = i;
        std::optional<char32_t> c = unicode::decode_next(text, i);
        if (!c) i = at + 1;
        if (c && unicode::is_whitespace(*c)) continue;
        // begin settles on the first non-whitespace character's offset, and end just past the last
        // one.
        begin = std::min(begin, at);
        end = i;
    }
    return Value::text(begin < end ? std::string(text.substr(begin, end - begin)) : std::string());
}

// --- padding ---------------------------------------------------------------

ResultTypeFn pad_result(std::string name) {
    return [name = std::move(name)](const std::vector<Type>& args, const Call& call) -> Result<Type> {
        if (!is_text(args[0])) return refuse(call, name + "() pads text.");
        if (!is_int(args[1])) return refuse(call, name + "()'s width must be a whole number.");
        return Type::flat("text");
    };
}

EagerImpl pad_impl_named(std::string name, bool in_front) {
    return [name = std::move(name), in_front](std::vector<Value>& args) -> Result<Value> {
        if (!args[0].is<std::string>()) return fail_with(name + "() only works on text.");
        if (!args[1].is_int()) return fail_with(name + "()'s width must be a whole number.");
        // The width counts characters.
        int64_t width = args[1].int_value();
        if (width < 0) return fail_with(name + "()'s width cannot be negative.");
        const std::string& text = args[0].as<std::string>();
        uint64_t length = unicode::count_chars(text);
        // Padding is width minus the character count, clamped at 0, so a short width leaves the
        // text as is and never cuts it. Each space is one byte. pad_left("42", 5) adds 3 spaces,
        // giving "   42".
        uint64_t padding = static_cast<uint64_t>(width) > length ? static_cast<uint64_t>(width) - length : 0;
        TRY_VOID(check_text_size(name, text.size() + padding));
        std::string spaces(padding, ' ');
        return Value::text(in_front ? spaces + text : text + spaces);
    };
}

}  // namespace

void register_text(SpecMap& table) {
    register_entries(table, "Text", {
        {"upper", 1, 1, text_result_named("upper"), text_mapping_named("upper", upper_text),
         {"upper(t: text) -> text",
          "Every character upper-cased.",
          "upper(\"straße\")",
          "STRASSE  (text)"}},
        {"lower", 1, 1, text_result_named("lower"), text_mapping_named("lower", lower_text),
         {"lower(t: text) -> text",
          "Every character lower-cased.",
          "lower(\"CSQU\")",
          "csqu  (text)"}},
        {"title", 1, 1, text_result_named("title"), text_mapping_named("title", title_text),
         {"title(t: text) -> text",
          "The first letter of each word upper-cased, the others lower-cased.",
          "title(\"hello wORLD\")",
          "Hello World  (text)"}},
        {"capitalize", 1, 1, text_result_named("capitalize"), text_mapping_named("capitalize", capitalize_text),
         {"capitalize(t: text) -> text",
          "The first character upper-cased, all others lower-cased.",
          "capitalize(\"hELLO world\")",
          "Hello world  (text)"}},
        {"left", 1, 2, text_slice_result("left"), left_impl,
         {"left(t: text, n?: int) -> text",
          "The first n characters (default 1; the whole text when shorter).",
          "left(\"container\", 3)",
          "con  (text)"}},
        {"right", 1, 2, text_slice_result("right"), right_impl,
         {"right(t: text, n?: int) -> text",
          "The last n characters (default 1; the whole text when shorter).",
          "right(\"container\", 3)",
          "ner  (text)"}},
        {"mid", 3, 3, mid_result, mid_impl,
         {"mid(t: text, start: int, count: int) -> text",
          "`count` characters from the 0-based position `start`.",
          "mid(\"container\", 3, 3)",
          "tai  (text)"}},
        {"replace", 3, 3, all_text_result("replace", "text"), replace_impl,
         {"replace(t: text, search: text, replacement: text) -> text",
          "Every occurrence of `search` replaced, scanning from the start.",
          "replace(\"a-b-c\", \"-\", \"+\")",
          "a+b+c  (text)"}},
        {"contains", 2, 2, all_text_result("contains", "boolean"), contains_impl,
         {"contains(t: text, part: text) -> boolean",
          "True when `part` occurs in t (case-sensitive).",
          "contains(\"container\", \"tain\")",
          "TRUE  (boolean)"}},
        {"starts_with", 2, 2, all_text_result("starts_with", "boolean"), starts_with_impl,
         {"starts_with(t: text, prefix: text) -> boolean",
          "True when t begins with `prefix`.",
          "starts_with(\"CSQU3054383\", \"CSQU\")",
          "TRUE  (boolean)"}},
        {"ends_with", 2, 2, all_text_result("ends_with", "boolean"), ends_with_impl,
         {"ends_with(t: text, suffix: text) -> boolean",
          "True when t ends with `suffix`.",
          "ends_with(\"report.pdf\", \".pdf\")",
          "TRUE  (boolean)"}},
        {"trim", 1, 1, all_text_result("trim", "text"), trim_impl,
         {"trim(t: text) -> text",
          "Leading and trailing white space removed.",
          "trim(\"  bolts  \")",
          "bolts  (text)"}},
        {"pad_left", 2, 2, pad_result("pad_left"), pad_impl_named("pad_left", true),
         {"pad_left(t: text, width: int) -> text",
          "Spaces added in front until the text is `width` characters wide.",
          "concat(\"[\", pad_left(\"42\", 5), \"]\")",
          "[   42]  (text)"}},
        {"pad_right", 2, 2, pad_result("pad_right"), pad_impl_named("pad_right", false),
         {"pad_right(t: text, width: int) -> text",
          "Spaces added after the text until it is `width` characters wide.",
          "concat(\"[\", pad_right(\"42\", 5), \"]\")",
          "[42   ]  (text)"}},
    });
    // The collection text functions are registered into the same table after these entries.
    register_text_collections(table);
}

}  // namespace zerith
