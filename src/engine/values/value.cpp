/*
 * Gives runtime values their shared behaviour: quantity rounding, structural equality, hashing,
 * ordering and type queries. Each comparison first checks that both sides hold the same variant
 * alternative and only then visits one side with a visitor holding the other. This lets every
 * visitor std::get its peer directly. Collections recurse through helpers for value lists and
 * column cells. type_of tries the cheap flat name first and builds an argument-bearing Type only
 * for columns, tables, arrays, matrices, structs, functions and lazy sequences. flat_kind_of maps
 * a type back to the number flat_kind gives its values.
 */
#include "engine/values/value.h"

#include <algorithm>
#include <array>

#include "engine/values/collection.h"

namespace zerith {

// The return after the switch handles a byte outside the three enumerators, which a cast can
// produce, and treats it as currency.
uint32_t quantity_places(QuantityKind kind) {
    switch (kind) {
        case QuantityKind::Currency: return 2;
        case QuantityKind::Tonnage: return 3;
        case QuantityKind::Percent: return 6;
    }
    return 2;
}

std::string_view quantity_keyword(QuantityKind kind) {
    switch (kind) {
        case QuantityKind::Currency: return "currency";
        case QuantityKind::Tonnage: return "tonnage";
        case QuantityKind::Percent: return "percent";
    }
    return "currency";
}

// Rounds before the infinity check. Example: 12.345 as currency becomes 12.35, and -0.0005 as
// tonnage becomes -0.001, both half away from zero. TRY passes any rounding failure up unchanged.
Result<Quantity> Quantity::make(const Decimal& amount, QuantityKind kind) {
    TRY(Decimal rounded, decimal_round(amount, quantity_places(kind), Rounding::HalfAwayFromZero));
    if (rounded.is_infinite()) return fail_with(std::string(quantity_keyword(kind)) + " can't be infinite.");
    return Quantity{rounded, kind};
}

Decimal number_to_decimal(const Number& n) {
    // Number has two alternatives, so once the int case is taken only Decimal remains.
    if (const auto* i = std::get_if<int64_t>(&n)) return Decimal::from_int(*i);
    return std::get<Decimal>(n);
}

namespace {

using std::partial_ordering;

partial_ordering compare_number(const Number& a, const Number& b) {
    // Ints sort before decimals whatever their magnitude: this order only
    // groups and sorts structurally, it is not numeric comparison.
    if (a.index() != b.index()) return a.index() <=> b.index();
    // Both sides hold the same alternative here, so the std::get on b matches. An int 5 against a
    // decimal 1.0 never reaches this line, because the index check above puts the int first.
    if (const auto* i = std::get_if<int64_t>(&a)) return *i <=> std::get<int64_t>(b);
    return decimal_compare(std::get<Decimal>(a), std::get<Decimal>(b));
}

// Element-wise; stops at the first pair that is not equal, so an unordered
// pair decides only when it is reached.
template <class T, class Compare>
partial_ordering compare_lists(const std::vector<T>& a, const std::vector<T>& b, Compare compare) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (auto c = compare(a[i], b[i]); c != 0) return c;
    }
    // When all shared positions are equal, the shorter list sorts first, so [1, 2] comes before
    // [1, 2, 3].
    return a.size() <=> b.size();
}

partial_ordering compare_value_lists(const std::vector<Value>& a, const std::vector<Value>& b) {
    return compare_lists(a, b, structural_compare);
}

partial_ordering compare_cells(const CellsPtr& a, const CellsPtr& b) {
    // Table columns are compared through the values their cell storage exposes.
    return compare_value_lists(a->values(), b->values());
}

template <class T>
partial_ordering compare_then(partial_ordering first, const T& next) {
    // next is a callable, run only when first is equivalent, so later keys are computed only when
    // needed. Any other result, unordered included, is returned as it is.
    return first != 0 ? first : next();
}

// Visits the left value and holds the right one. structural_compare checks that both hold the same
// alternative before visiting, which every peer call relies on.
struct SameKindCompare {
    const Value& other;

    template <class T>
    const T& peer() const { return std::get<T>(other); }

    partial_ordering operator()(const Number& a) const { return compare_number(a, peer<Number>()); }
    partial_ordering operator()(bool a) const { return a <=> peer<bool>(); }
    partial_ordering operator()(const std::string& a) const { return a <=> peer<std::string>(); }
    partial_ordering operator()(const Date& a) const { return a <=> peer<Date>(); }
    partial_ordering operator()(const DateTime& a) const { return a <=> peer<DateTime>(); }
    partial_ordering operator()(const Time& a) const { return a <=> peer<Time>(); }
    partial_ordering operator()(const Duration& a) const { return a <=> peer<Duration>(); }
    partial_ordering operator()(const Quantity& a) const {
        const Quantity& b = peer<Quantity>();
        // Amount comes before kind, so 1.00 tonnage sorts before 2.00 currency.
        return compare_then(decimal_compare(a.amount, b.amount), [&] { return partial_ordering(a.kind <=> b.kind); });
    }
    partial_ordering operator()(const Complex& a) const {
        const Complex& b = peer<Complex>();
        return compare_then(decimal_compare(a.real, b.real), [&] { return partial_ordering(decimal_compare(a.imag, b.imag)); });
    }
    partial_ordering operator()(Blank) const { return partial_ordering::equivalent; }
    partial_ordering operator()(Char a) const { return a.code <=> peer<Char>().code; }
    partial_ordering operator()(const std::shared_ptr<const Column>& a) const {
        const Column& b = *peer<std::shared_ptr<const Column>>();
        // A column orders by name, then by its values, then by element type.
        return compare_then(a->name <=> b.name, [&] {
            return compare_then(compare_value_lists(a->values(), b.values()),
                                [&] { return partial_ordering(a->element_type <=> b.element_type); });
        });
    }
    partial_ordering operator()(const std::shared_ptr<const Table>& a) const {
        const Table& b = *peer<std::shared_ptr<const Table>>();
        // Schema entries are compared with their own <=>, and only on equal schemas do the cell
        // lists decide.
        return compare_then(compare_lists(a->schema, b.schema, [](const auto& x, const auto& y) { return partial_ordering(x <=> y); }),
                            [&] { return compare_lists(a->columns, b.columns, compare_cells); });
    }
    partial_ordering operator()(const std::shared_ptr<const Array>& a) const {
        const Array& b = *peer<std::shared_ptr<const Array>>();
        return compare_then(compare_value_lists(a->values(), b.values()),
                            [&] { return partial_ordering(a->element_type <=> b.element_type); });
    }
    partial_ordering operator()(const std::shared_ptr<const Matrix>& a) const {
        const Matrix& b = *peer<std::shared_ptr<const Matrix>>();
        // Unlike arrays, a matrix compares its element type before its rows.
        return compare_then(a->element_type <=> b.element_type,
                            [&] { return compare_lists(a->rows, b.rows, compare_value_lists); });
    }
    partial_ordering operator()(const ContainerNumber& a) const { return a <=> peer<ContainerNumber>(); }
    partial_ordering operator()(const TypeValue& a) const { return *a.type <=> *peer<TypeValue>().type; }
    partial_ordering operator()(const std::shared_ptr<const StructValue>& a) const {
        const StructValue& b = *peer<std::shared_ptr<const StructValue>>();
        auto field = [](const auto& x, const auto& y) {
            return compare_then(x.first <=> y.first, [&] { return structural_compare(x.second, y.second); });
        };
        return compare_then(a->name <=> b.name, [&] { return compare_lists(a->fields, b.fields, field); });
    }
    partial_ordering operator()(const std::shared_ptr<const EnumValue>& a) const {
        const EnumValue& b = *peer<std::shared_ptr<const EnumValue>>();
        return std::tie(a->enum_name, a->variant, a->index) <=> std::tie(b.enum_name, b.variant, b.index);
    }
    // Functions and lazy sequences are always unordered. A container holding one becomes unordered
    // only if the comparison reaches that element.
    partial_ordering operator()(const std::shared_ptr<const FunctionValue>&) const { return partial_ordering::unordered; }
    partial_ordering operator()(const std::shared_ptr<const LazySequence>&) const { return partial_ordering::unordered; }
};

// Wraps operator== as a plain function so it can be handed to lists_equal.
bool values_equal(const Value& a, const Value& b) { return a == b; }

template <class T, class Equal>
bool lists_equal(const std::vector<T>& a, const std::vector<T>& b, Equal equal) {
    // std::ranges::equal gives false for lists of different lengths without calling equal.
    return std::ranges::equal(a, b, equal);
}

bool value_lists_equal(const std::vector<Value>& a, const std::vector<Value>& b) {
    return lists_equal(a, b, values_equal);
}

bool cells_equal(const CellsPtr& a, const CellsPtr& b) { return value_lists_equal(a->values(), b->values()); }

struct SameKindEqual {
    const Value& other;

    template <class T>
    const T& peer() const { return std::get<T>(other); }

    bool operator()(const Number& a) const {
        const Number& b = peer<Number>();
        // Needs the same alternative, so int 1 and decimal 1.0 differ. Decimals then compare by
        // value.
        return a.index() == b.index() && compare_number(a, b) == 0;
    }
    bool operator()(const Quantity& a) const {
        const Quantity& b = peer<Quantity>();
        // Kind must match, so 5.00 currency never equals 5.00 percent.
        return a.kind == b.kind && decimal_equal(a.amount, b.amount);
    }
    bool operator()(const Complex& a) const {
        const Complex& b = peer<Complex>();
        return decimal_equal(a.real, b.real) && decimal_equal(a.imag, b.imag);
    }
    bool operator()(Blank) const { return true; }
    bool operator()(Char a) const { return a.code == peer<Char>().code; }
    bool operator()(const std::shared_ptr<const Column>& a) const {
        const Column& b = *peer<std::shared_ptr<const Column>>();
        return a->name == b.name && a->element_type == b.element_type && value_lists_equal(a->values(), b.values());
    }
    bool operator()(const std::shared_ptr<const Table>& a) const {
        const Table& b = *peer<std::shared_ptr<const Table>>();
        return a->schema == b.schema && lists_equal(a->columns, b.columns, cells_equal);
    }
    bool operator()(const std::shared_ptr<const Array>& a) const {
        const Array& b = *peer<std::shared_ptr<const Array>>();
        return a->element_type == b.element_type && value_lists_equal(a->values(), b.values());
    }
    bool operator()(const std::shared_ptr<const Matrix>& a) const {
        const Matrix& b = *peer<std::shared_ptr<const Matrix>>();
        return a->element_type == b.element_type && lists_equal(a->rows, b.rows, value_lists_equal);
    }
    bool operator()(const TypeValue& a) const { return *a.type == *peer<TypeValue>().type; }
    bool operator()(const std::shared_ptr<const StructValue>& a) const {
        const StructValue& b = *peer<std::shared_ptr<const StructValue>>();
        auto field = [](const auto& x, const auto& y) { return x.first == y.first && x.second == y.second; };
        return a->name == b.name && lists_equal(a->fields, b.fields, field);
    }
    bool operator()(const std::shared_ptr<const EnumValue>& a) const {
        const EnumValue& b = *peer<std::shared_ptr<const EnumValue>>();
        return a->enum_name == b.enum_name && a->variant == b.variant && a->index == b.index;
    }
    bool operator()(const std::shared_ptr<const FunctionValue>& a) const {
        // Compares the shared_ptr addresses, so two functions are equal only when they share one
        // spec object. Matching signatures are not enough.
        return a->spec == peer<std::shared_ptr<const FunctionValue>>()->spec;
    }
    // A lazy sequence is unequal even to itself.
    bool operator()(const std::shared_ptr<const LazySequence>&) const { return false; }
    // Plain payloads whose own == is exact.
    template <class T>
    bool operator()(const T& a) const { return a == peer<T>(); }
};

// A single labelled argument, used for the column type column{name: T}.
std::vector<TypeArg> labelled(const std::string& label, const Type& type) {
    return {TypeArg{label, type}};
}

// Values whose type has no arguments, named without building a Type; empty
// for the kinds whose type carries arguments.
struct FlatName {
    // Splits Number by its inner alternative, so the int and decimal types stay distinct.
    std::string_view operator()(const Number& n) const { return std::holds_alternative<int64_t>(n) ? "int" : "decimal"; }
    std::string_view operator()(bool) const { return "boolean"; }
    std::string_view operator()(const std::string&) const { return "text"; }
    std::string_view operator()(const Date&) const { return "date"; }
    std::string_view operator()(const DateTime&) const { return "datetime"; }
    std::string_view operator()(const Time&) const { return "time"; }
    std::string_view operator()(const Duration&) const { return "duration"; }
    std::string_view operator()(const Quantity& q) const { return quantity_keyword(q.kind); }
    std::string_view operator()(const Complex&) const { return "complex"; }
    std::string_view operator()(Blank) const { return "blank"; }
    std::string_view operator()(Char) const { return "char"; }
    std::string_view operator()(const ContainerNumber&) const { return "container"; }
    std::string_view operator()(const TypeValue&) const { return "type"; }
    // The view points into the shared enum payload, so it must not outlive the value it came from.
    std::string_view operator()(const std::shared_ptr<const EnumValue>& e) const { return e->enum_name; }
    template <class T>
    std::string_view operator()(const std::shared_ptr<const T>&) const { return {}; }
};

// Only the kinds FlatName leaves empty reach this.
struct TypeOf {
    Type operator()(const std::shared_ptr<const Column>& c) const { return Type("column", labelled(c->name, c->element_type)); }
    Type operator()(const std::shared_ptr<const Table>& t) const {
        std::vector<TypeArg> args;
        args.reserve(t->schema.size());
        // Each schema pair becomes a labelled argument, in schema order, giving table{name: T,
        // ...}.
        for (const auto& [name, type] : t->schema) args.push_back(TypeArg{name, type});
        return Type("table", std::move(args));
    }
    Type operator()(const std::shared_ptr<const Array>& a) const { return Type::of("array", a->element_type); }
    Type operator()(const std::shared_ptr<const Matrix>& m) const { return Type::of("matrix", m->element_type); }
    Type operator()(const std::shared_ptr<const StructValue>& s) const {
        std::vector<TypeArg> args;
        args.reserve(s->fields.size());
        // Field types come from the runtime field values, recursively. Two struct values with one
        // name but differently typed fields therefore have different types.
        for (const auto& [name, value] : s->fields) args.push_back(TypeArg{name, type_of(value)});
        return Type(s->name, std::move(args));
    }
    // A function value carries its signature and returns it unchanged.
    Type operator()(const std::shared_ptr<const FunctionValue>& f) const { return f->signature; }
    Type operator()(const std::shared_ptr<const LazySequence>& l) const { return Type::of("lazy", l->element_type); }
    template <class T>
    Type operator()(const T&) const { return Type(); }
};

}  // namespace

bool operator==(const Value& a, const Value& b) {
    // Different alternatives are never equal. The check also ensures SameKindEqual's std::get on
    // the peer finds the same alternative. The cast lets std::visit see the base variant.
    if (a.index() != b.index()) return false;
    return std::visit(SameKindEqual{b}, static_cast<const ValueVariant&>(a));
}

namespace {

// Folds one word into the seed using shifts of the seed itself, so the order in which words are
// mixed changes the result.
size_t mix(size_t seed, uint64_t word) { return seed ^ (word + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2)); }

uint64_t decimal_word(const Decimal& d) {
    // The decimal is normalized before its fields are packed, and the sign bit counts only for
    // nonzero values, so 0 and -0 give the same word.
    const Decimal n = decimal_normalize(d);
    const bool negative = n.negative && !n.is_zero();
    return n.lo ^ (static_cast<uint64_t>(n.hi) << 13) ^ (static_cast<uint64_t>(n.scale) << 45) ^
           (static_cast<uint64_t>(negative) << 63);
}

// seed already includes the Value's variant position, so equal payload bits in different kinds
// still start from different seeds.
struct HashWords {
    size_t seed;
    size_t operator()(const Number& n) const {
        if (const auto* i = std::get_if<int64_t>(&n)) return mix(seed, static_cast<uint64_t>(*i));
        // Mixing an extra 1 first keeps a decimal apart from an int whose bits happen to match its
        // word.
        return mix(mix(seed, 1), decimal_word(std::get<Decimal>(n)));
    }
    size_t operator()(bool b) const { return mix(seed, b); }
    size_t operator()(const std::string& s) const { return mix(seed, std::hash<std::string>{}(s)); }
    size_t operator()(const Date& d) const { return mix(seed, static_cast<uint32_t>(d.days)); }
    size_t operator()(const Time& t) const { return mix(mix(seed, t.seconds), t.nanos); }
    // The time hash and the date mix are combined with XOR. Both start from the same seed.
    size_t operator()(const DateTime& t) const { return (*this)(t.time) ^ mix(seed, static_cast<uint32_t>(t.date.days)); }
    size_t operator()(const Duration& d) const {
        return mix(mix(mix(seed, static_cast<uint32_t>(d.months)), static_cast<uint32_t>(d.days)),
                   static_cast<uint64_t>(d.seconds));
    }
    size_t operator()(const Quantity& q) const {
        return mix(mix(seed, static_cast<uint64_t>(q.kind)), decimal_word(q.amount));
    }
    size_t operator()(const Complex& c) const { return mix(mix(seed, decimal_word(c.real)), decimal_word(c.imag)); }
    size_t operator()(Char c) const { return mix(seed, c.code); }
    size_t operator()(const std::shared_ptr<const EnumValue>& e) const {
        return mix(mix(seed, std::hash<std::string>{}(e->enum_name)), std::hash<std::string>{}(e->variant));
    }
    template <class T>
    size_t operator()(const T&) const { return seed; }
};

}  // namespace

size_t value_hash(const Value& v) {
    // The variant position seeds the hash before the payload is mixed in.
    return std::visit(HashWords{mix(0, v.index())}, static_cast<const ValueVariant&>(v));
}

std::partial_ordering structural_compare(const Value& a, const Value& b) {
    // Different alternatives order by position, so any number (0) sorts before any text (2) and
    // any blank (9).
    if (a.index() != b.index()) return a.index() <=> b.index();
    return std::visit(SameKindCompare{b}, static_cast<const ValueVariant&>(a));
}

std::string_view flat_type_name(const Value& v) { return std::visit(FlatName{}, static_cast<const ValueVariant&>(v)); }

Type type_of(const Value& v) {
    // Flat values, enums included, get a Type with a name and no argument list. Everything else
    // goes through TypeOf.
    if (std::string_view flat = flat_type_name(v); !flat.empty()) return Type(std::string(flat));
    return std::visit(TypeOf{}, static_cast<const ValueVariant&>(v));
}

bool has_type(const Value& v, const Type& t) {
    std::string_view flat = flat_type_name(v);
    // For flat values, t matches only when it has no argument list at all, so "int{}" does not
    // match an int.
    if (flat.empty()) return type_of(v) == t;
    return !t.has_args() && t.name == flat;
}

std::string label(std::string_view keyword) {
    // Unknown keywords, such as an enum's name or "array", fall through the scan and come back
    // unchanged.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> LABELS{{
        {"int", "a whole number"},       {"decimal", "a decimal number"},
        {"boolean", "a boolean"},        {"date", "a date"},
        {"datetime", "a datetime"},      {"time", "a time"},
        {"duration", "a duration"},      {"currency", "a currency amount"},
        {"tonnage", "a tonnage"},        {"percent", "a percentage"},
        {"complex", "a complex number"}, {"blank", "a blank value"},
        {"text", "a text value"},        {"char", "a character"},
        {"container", "a container number"}, {"type", "a type"},
    }};
    for (const auto& [key, text] : LABELS) {
        if (key == keyword) return std::string(text);
    }
    return std::string(keyword);
}

uint32_t flat_kind_of(const Type& t) {
    struct Named {
        std::string name;
        uint32_t kind;
    };
    // Named after values of each flat type, so the two can never disagree. A
    // dozen short names: a scan that compares lengths first beats hashing.
    static const std::vector<Named> kinds = [] {
        std::vector<Named> out;
        // Built once, on the first call. C++ runs a static local's initializer only once, even
        // when first calls happen concurrently.
        const Value samples[] = {
            Value::integer(0),  Value::decimal(Decimal()),
            Value(Quantity{Decimal(), QuantityKind::Currency}), Value(Quantity{Decimal(), QuantityKind::Tonnage}),
            Value(Quantity{Decimal(), QuantityKind::Percent}),  Value(true),
            Value::text(""),    Value(Date{}),
            Value(DateTime{}),  Value(Time{}),
            Value(Duration{}),  Value(Complex{}),
            Value(Char{}),
        };
        for (const Value& v : samples) out.push_back({type_of(v).text(), flat_kind(v)});
        return out;
    }();
    // Returns 0 for types with arguments and for the empty-named default Type. The empty check
    // also keeps t.name[0] in range below.
    if (t.has_args() || t.name.empty()) return 0;
    for (const Named& named : kinds) {
        // Length and then the first character reject most names before the full compare. For
        // example, "date" against "datetime" fails on length.
        if (named.name.size() == t.name.size() && named.name[0] == t.name[0] && named.name == t.name) return named.kind;
    }
    return 0;
}

}  // namespace zerith
