/*
 * Registers the built-ins that belong to no library family: clock readings, the two decimal
 * constants, the blank value and its test, type_of, and two enum markers. Each impl is an eager
 * function over already-evaluated arguments, paired by register_entries with an argument-count
 * range, a fixed result category and a doc record. The constants live in function-local statics,
 * so their digits are parsed on first use and the same Decimal reference is returned after that.
 */
#include "engine/functions/core.h"

#include "engine/functions/helpers.h"
#include "engine/values/collection.h"

namespace zerith {

namespace {

// Used only for the two fixed digit strings in PI() and E(), so the parse result is taken without
// a check.
Decimal parse_constant(std::string_view digits) { return *decimal_parse(digits); }

// today and now both read local_now(); today keeps only its date part, while now keeps the whole
// datetime.
Result<Value> today_impl(std::vector<Value>&) { return Value(local_now().date); }
Result<Value> now_impl(std::vector<Value>&) { return Value(local_now()); }
Result<Value> pi_impl(std::vector<Value>&) { return Value::decimal(PI()); }
Result<Value> e_impl(std::vector<Value>&) { return Value::decimal(E()); }
Result<Value> infinity_impl(std::vector<Value>&) { return Value::decimal(Decimal::infinity()); }
Result<Value> blank_impl(std::vector<Value>&) { return Value(Blank{}); }
// The entry below declares exactly one argument, so args[0] is present.
Result<Value> isblank_impl(std::vector<Value>& args) { return Value(args[0].is<Blank>()); }

// A column reports its declared element type without its name.
Result<Value> type_of_impl(std::vector<Value>& args) {
    const Value& v = args[0];
    // Only a column gets the special case: its type is built from "column" and the element type
    // alone, which drops the column's name. Every other value, arrays included, goes through the
    // general type_of.
    if (v.is<std::shared_ptr<const Column>>())
        return Value::type(Type::of("column", v.as<std::shared_ptr<const Column>>()->element_type));
    return Value::type(type_of(v));
}

// The name is copied before the move so the key never depends on spec after it is moved from. A
// later spec with the same name replaces the earlier one.
void add(SpecMap& table, SpecPtr spec) {
    std::string name = spec->name;
    table[name] = std::move(spec);
}

}  // namespace

// A function-local static is initialised once, on first call, with initialisation guarded by the
// language against concurrent first calls; every later call returns the same object.
const Decimal& PI() {
    static const Decimal value = parse_constant("3.1415926535897932384626433832");
    return value;
}

const Decimal& E() {
    static const Decimal value = parse_constant("2.7182818284590452353602874713");
    return value;
}

// The eight entries go in under one category heading, each as name, minimum and maximum argument
// count, result category, impl and doc (signature, description, example, example result). The two
// enums are added afterwards, straight into the table.
void register_core(SpecMap& table) {
    register_entries(table, "Values and constants", {
        {"today", 0, 0, fixed_category("date"), today_impl,
         {"today() -> date",
          "The local calendar date now.",
          "type_of(today())",
          "date  (type)"}},
        {"now", 0, 0, fixed_category("datetime"), now_impl,
         {"now() -> datetime",
          "The local date and time now, without a time zone.",
          "type_of(now())",
          "datetime  (type)"}},
        {"pi", 0, 0, fixed_category("decimal"), pi_impl,
         {"pi() -> decimal",
          "The circle constant to 28 decimal places.",
          "pi()",
          "3.1415926535897932384626433832  (decimal)"}},
        {"e", 0, 0, fixed_category("decimal"), e_impl,
         {"e() -> decimal",
          "Euler's number to 28 decimal places.",
          "e()",
          "2.7182818284590452353602874713  (decimal)"}},
        {"infinity", 0, 0, fixed_category("decimal"), infinity_impl,
         {"infinity() -> decimal",
          "The largest decimal, which stands for an unbounded end (also written ∞).",
          "infinity() = ∞",
          "TRUE  (boolean)"}},
        {"blank", 0, 0, fixed_category("blank"), blank_impl,
         {"blank() -> blank",
          "The blank value: no value at all.",
          "blank()",
          "blank  (blank)"}},
        {"isblank", 1, 1, fixed_category("boolean"), isblank_impl,
         {"isblank(x: any) -> boolean",
          "True exactly when x is blank.",
          "isblank(0)",
          "FALSE  (boolean)"}},
        {"type_of", 1, 1, fixed_category("type"), type_of_impl,
         {"type_of(x: any) -> type",
          "The type of x; a column reports its element type without its name.",
          "type_of(array(1.5, 2.0))",
          "array{decimal}  (type)"}},
    });
    // Enum markers whose members are the listed names; add() replaces any entry already stored
    // under the same name.
    add(table, new_enum("DuplicateKeys", {"Error", "Collect"}));
    add(table, new_enum("JoinKind", {"Inner", "Left", "Right", "Outer"}));
}

}  // namespace zerith
