/*
 * Implements the len, at, concat and split functions and registers them in the spec table under
 * "Text". Each one pairs a check-time result function, which refuses bad argument types at the
 * call, with an evaluator that fails at run time on the same conditions. concat collects views of
 * its inputs into Pieces, sums their sizes, checks the text limit and then builds the output once.
 * concat_onto reuses that gathering to append onto an existing text, and split counts its pieces
 * before building any of them.
 */
#include "engine/bulk/bulk_calls.h"
#include "engine/error/work_meter.h"
#include "engine/functions/helpers.h"
#include "engine/functions/text_support.h"
#include "platform/unicode.h"

namespace zerith {

namespace {

// --- len -------------------------------------------------------------------

constexpr std::string_view LEN_REQUIRES = "len() requires an array or text.";

// Only args[0] is read; the registered minimum arity of 1 guarantees it exists. The result type is
// int for both text and arrays.
Result<Type> len_result(const std::vector<Type>& args, const Call& call) {
    if (args[0].name != "array" && !is_text(args[0])) return refuse(call, LEN_REQUIRES);
    return Type::flat("int");
}

Result<Value> len_impl(std::vector<Value>& args) {
    // Text length is a character count, not a byte count, so a multi-byte character counts once:
    // "zerith" gives 6.
    if (args[0].is<std::string>())
        return Value::integer(static_cast<int64_t>(unicode::count_chars(args[0].as<std::string>())));
    if (const Array* array = payload_of<Array>(args[0])) return Value::integer(static_cast<int64_t>(array->size()));
    return fail_with(std::string(LEN_REQUIRES));
}

// Lazy only so a pipeline argument (len(filter(range(0, n), ...))) is counted
// without being built element by element.
Result<Value> len_call(const std::vector<NodePtr>& args, const Environment& env, const EvaluateCallback& evaluate,
                       const RowScope* row) {
    // When the bulk path can count the argument without building it, that count is returned.
    // Otherwise the argument is evaluated and passed through len_impl, so both paths share the
    // same type failure.
    if (auto done = try_bulk_len(args, env, evaluate, row)) return std::move(*done);
    TRY(Value subject, evaluate(*args[0], env, row));
    std::vector<Value> values{std::move(subject)};
    return len_impl(values);
}

// --- at --------------------------------------------------------------------

constexpr std::string_view AT_TEXT_ARITY = "at() on text takes exactly one index.";
constexpr std::string_view AT_ARRAY_ARITY = "at() on an array takes exactly one index.";
constexpr std::string_view AT_MATRIX_ARITY = "at() on a matrix takes exactly two indices (row, column).";
constexpr std::string_view AT_INDEX = "at()'s index must be a whole number.";
constexpr std::string_view AT_REQUIRES = "at() requires text, an array, or a matrix.";

// The registry allows 2 to 3 arguments, and the target decides which count is correct. Text and
// arrays need exactly 2 (one index), a matrix needs exactly 3. The result is char for text and the
// element type for arrays and matrices.
Result<Type> at_result(const std::vector<Type>& args, const Call& call) {
    const Type& target = args[0];
    if (is_text(target) || target.name == "array") {
        if (args.size() != 2) return refuse(call, is_text(target) ? AT_TEXT_ARITY : AT_ARRAY_ARITY);
        if (!is_int(args[1])) return refuse(call, AT_INDEX);
        return is_text(target) ? Type::flat("char") : target.element();
    }
    if (target.name == "matrix") {
        if (args.size() != 3) return refuse(call, AT_MATRIX_ARITY);
        if (!is_int(args[1]) || !is_int(args[2])) return refuse(call, "at()'s indices must be whole numbers.");
        return target.element();
    }
    return refuse(call, AT_REQUIRES);
}

// The index arguments after the target, as many as the target needs.
Result<std::vector<int64_t>> at_indices(const std::vector<Value>& args, size_t needed, std::string_view arity) {
    // needed + 1 because args[0] is the target, not an index. The indices come back in argument
    // order, for example (row, column) for a matrix.
    if (args.size() != needed + 1) return fail_with(std::string(arity));
    std::vector<int64_t> indices;
    for (size_t i = 1; i < args.size(); ++i) {
        if (!args[i].is_int()) return fail_with(std::string(AT_INDEX));
        indices.push_back(args[i].int_value());
    }
    return indices;
}

// The sign is tested before the cast, so a negative index cannot wrap to a huge unsigned value.
// With length 3, index -1 and index 3 are both false, and 2 is true.
bool within(int64_t index, size_t length) { return index >= 0 && static_cast<uint64_t>(index) < length; }

std::string out_of_range(int64_t index, std::string_view what, size_t length) {
    return "Index " + std::to_string(index) + " is out of range for " + std::string(what) + " of length " +
           std::to_string(length) + " (at() is 0-indexed).";
}

Result<Value> char_at(std::string_view text, int64_t index) {
    // Bounds are checked against the character count, and char_offset then turns the character
    // index into a byte offset. A sequence that fails to decode yields U+FFFD.
    size_t length = unicode::count_chars(text);
    if (!within(index, length)) return fail_with(out_of_range(index, "text", length));
    size_t offset = char_offset(text, static_cast<uint64_t>(index));
    return Value(Char{unicode::decode_next(text, offset).value_or(0xFFFD)});
}

Result<Value> matrix_at(const Matrix& matrix, int64_t row, int64_t column) {
    size_t rows = matrix.rows.size();
    // The column count comes from the first row, so an empty matrix counts as 0x0 and every index
    // is out of range.
    size_t columns = rows == 0 ? 0 : matrix.rows.front().size();
    if (!within(row, rows) || !within(column, columns))
        return fail_with("Index (" + std::to_string(row) + ", " + std::to_string(column) + ") is out of range for a " +
                         std::to_string(rows) + "x" + std::to_string(columns) + " matrix (at() is 0-indexed).");
    return matrix.rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

// The target kinds are tried in order (text, array, matrix), so each kind reports its own arity
// message.
Result<Value> at_impl(std::vector<Value>& args) {
    if (args[0].is<std::string>()) {
        TRY(auto indices, at_indices(args, 1, AT_TEXT_ARITY));
        return char_at(args[0].as<std::string>(), indices[0]);
    }
    if (const Array* array = payload_of<Array>(args[0])) {
        TRY(auto indices, at_indices(args, 1, AT_ARRAY_ARITY));
        if (!within(indices[0], array->size()))
            return fail_with(out_of_range(indices[0], "an array", array->size()));
        return array->at(static_cast<size_t>(indices[0]));
    }
    if (const Matrix* matrix = payload_of<Matrix>(args[0])) {
        TRY(auto indices, at_indices(args, 2, AT_MATRIX_ARITY));
        return matrix_at(*matrix, indices[0], indices[1]);
    }
    return fail_with(std::string(AT_REQUIRES));
}

// --- concat ----------------------------------------------------------------

// concat(sep, skip, v, ...) is told apart from concat(v, ...) by its first two
// arguments being a text and a boolean, with at least one value after them.
bool separator_form(const std::vector<Type>& types) {
    // Both separator_form overloads need a third argument. concat(", ", true) is therefore the
    // plain form, and there the boolean is refused as not joinable.
    return types.size() > 2 && is_text(types[0]) && as_str(types[1]) == "boolean";
}
bool separator_form(const std::vector<Value>& values) {
    return values.size() > 2 && values[0].is<std::string>() && values[1].is<bool>();
}

bool joinable_element(const Type& t) { return is_text(t) || as_str(t) == "blank"; }

// A collection is accepted only with exactly one type argument whose element is text or blank.
// Collections of collections are refused.
bool joinable(const Type& t) {
    if (joinable_element(t)) return true;
    bool collection = t.name == "array" || t.name == "matrix" || t.name == "column";
    return collection && t.arg_list().size() == 1 && joinable_element(t.element());
}

Result<Type> concat_result(const std::vector<Type>& args, const Call& call) {
    size_t first = separator_form(args) ? 2 : 0;
    for (size_t i = first; i < args.size(); ++i)
        if (!joinable(args[i]))
            return refuse(call, "concat() accepts text, blank, or collections of text and not " + args[i].text());
    return Type::flat("text");
}

// Holds views into the argument strings, so the output must be built while those values are still
// alive. skip_empty drops both empty texts and blanks.
struct Pieces {
    std::vector<std::string_view> texts;
    bool skip_empty = false;

    Result<void> add(const Value& v) {
        if (v.is<std::string>()) {
            const std::string& text = v.as<std::string>();
            if (!(skip_empty && text.empty())) texts.push_back(text);
            return {};
        }
        if (v.is<Blank>()) {
            // A blank kept as an empty piece still earns separators: concat(",", false, "a",
            // blank(), "b") gives "a,,b".
            if (!skip_empty) texts.emplace_back();
            return {};
        }
        return fail_with("concat() accepts text, blank, or collections of text.");
    }

    Result<void> add_all(const std::vector<Value>& values) {
        for (const Value& v : values) TRY_VOID(add(v));
        return {};
    }

    // A collection gives its elements, a matrix row by row.
    Result<void> add_flattened(const Value& v) {
        // Flattening goes one level deep. Each element goes through add, so an element that is not
        // text or blank fails.
        if (const Array* array = payload_of<Array>(v)) return add_all(array->values());
        if (const Column* column = payload_of<Column>(v)) return add_all(column->values());
        if (const Matrix* matrix = payload_of<Matrix>(v)) {
            for (const auto& row : matrix->rows) TRY_VOID(add_all(row));
            return {};
        }
        return add(v);
    }
};

}  // namespace

// A boolean first with more values after it means the separator form, which this path does not
// build, so it returns false. The size limit, memory charge and any piece failure are all settled
// before the first append, so a failure leaves `text` unchanged.
Result<bool> concat_onto(std::string& text, const std::vector<Value>& more) {
    if (!more.empty() && more.front().is<bool>() && more.size() > 1) return false;
    Pieces pieces;
    for (const Value& v : more) TRY_VOID(pieces.add_flattened(v));
    uint64_t added = 0;
    for (std::string_view piece : pieces.texts) added += piece.size();
    if (text.size() + added > TEXT_LIMIT_BYTES)
        return std::unexpected(check_text_size("concat", text.size() + added).error());
    TRY_VOID(charge_memory(added));
    for (std::string_view piece : pieces.texts) text.append(piece);
    return true;
}

namespace {

Result<Value> concat_impl(std::vector<Value>& args) {
    bool separated = separator_form(args);
    // Outside the separator form the separator is empty, and joining then adds no bytes.
    std::string_view separator = separated ? std::string_view(args[0].as<std::string>()) : std::string_view();
    Pieces pieces{{}, separated && args[1].as<bool>()};
    for (size_t i = separated ? 2 : 0; i < args.size(); ++i) TRY_VOID(pieces.add_flattened(args[i]));
    uint64_t total = 0;
    for (std::string_view piece : pieces.texts) total += piece.size();
    // n pieces get n - 1 separators. For pieces "a" and "b" with ", ", the total is 1 + 1 + 2 = 4.
    // The total is checked against the limit before anything is allocated, and the reserve is
    // exact.
    if (!pieces.texts.empty()) total += separator.size() * (pieces.texts.size() - 1);
    TRY_VOID(check_text_size("concat", total));
    std::string out;
    out.reserve(total);
    for (size_t i = 0; i < pieces.texts.size(); ++i) {
        if (i > 0) out.append(separator);
        out.append(pieces.texts[i]);
    }
    return Value::text(std::move(out));
}

// --- split -----------------------------------------------------------------

Result<Type> split_result(const std::vector<Type>& args, const Call& call) {
    if (!is_text(args[0]) || !is_text(args[1])) return refuse(call, "split() takes text and a text separator.");
    return Type::of("array", Type::flat("text"));
}

Result<Value> split_impl(std::vector<Value>& args) {
    // This run-time guard repeats the check-time rule for values whose types were not known to be
    // text.
    if (!args[0].is<std::string>() || !args[1].is<std::string>()) return fail_with("split() only works on text.");
    std::string_view text = args[0].as<std::string>();
    std::string_view separator = args[1].as<std::string>();
    // An empty separator would match at every offset without advancing, so the search loops would
    // never end.
    if (separator.empty()) return fail_with("split()'s separator cannot be empty.");
    // Counted first, so a result over the collection limit is refused before
    // any piece is built.
    size_t count = 1;
    // k matches give k + 1 pieces, which is why the count starts at 1. Each search resumes after
    // the whole separator, so matches never overlap: "aaa" split by "aa" has one match and two
    // pieces.
    for (size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, at + separator.size()))
        ++count;
    TRY_VOID(check_collection_size(count));
    std::vector<Value> pieces;
    pieces.reserve(count);
    size_t from = 0;
    // The text between consecutive matches becomes a piece even when it is empty. "a,b,,c" gives
    // "a", "b", "", "c", and a text that ends with the separator ends with an empty piece.
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, from)) {
        pieces.push_back(Value::text(std::string(text.substr(from, at - from))));
        from = at + separator.size();
    }
    pieces.push_back(Value::text(std::string(text.substr(from))));
    // A failure from Array::make propagates as the call's result.
    TRY(Array array, Array::make(std::move(pieces), Type::flat("text")));
    return make_value(std::move(array));
}

}  // namespace

// Each entry gives its name, minimum and maximum arity (nullopt means unbounded, as for concat),
// result function, evaluator and help text. len registers the lazy len_call rather than len_impl.
void register_text_collections(SpecMap& table) {
    register_entries(table, "Text", {
        {"len", 1, 1, len_result, len_call,
         {"len(x: text | array) -> int",
          "The number of characters of a text, or of elements of an array.",
          "len(\"zerith\")",
          "6  (int)"}},
        {"at", 2, 3, at_result, at_impl,
         {"at(x: text | array, i: int) -> char | T; at(m: matrix, row: int, col: int) -> T",
          "The element at a 0-based index: a char of a text, an array element, or a matrix cell.",
          "at(array(10, 20, 30), 2)",
          "30  (int)"}},
        {"concat", 1, std::nullopt, concat_result, concat_impl,
         {"concat(values: text...) -> text; concat(separator: text, skip_empty: boolean, values: text...) -> text",
          "Joins texts, blanks and collections of texts, optionally with a separator and leaving out empty ones.",
          "concat(\", \", true, \"a\", blank(), \"b\")",
          "a, b  (text)"}},
        {"split", 2, 2, split_result, split_impl,
         {"split(t: text, separator: text) -> array{text}",
          "The pieces between occurrences of the separator, empty pieces included.",
          "split(\"a,b,,c\", \",\")",
          "[a, b, , c]  (array{text})"}},
    });
}

}  // namespace zerith
