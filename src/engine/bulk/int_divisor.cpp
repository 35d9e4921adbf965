#include "engine/bulk/int_divisor.h"

namespace zerith {

namespace {

using u128 = unsigned __int128;

// Unsigned division by d >= 2 (Granlund and Montgomery's round-up method):
// with l = ceil(log2 d) and m = floor(2^64 (2^l - d) / d) + 1, which fits 64
// bits, n / d = (t + ((n - t) >> 1)) >> (l - 1) where t is the high half of m * n.
class Divisor {
public:
    explicit Divisor(uint64_t d) : d_(d) {
        const unsigned l = 64 - static_cast<unsigned>(__builtin_clzll(d - 1));
        magic_ = static_cast<uint64_t>((static_cast<u128>((uint64_t{1} << l) - d) << 64) / d + 1);
        shift_ = l - 1;
    }
    uint64_t divisor() const { return d_; }
    uint64_t quotient(uint64_t n) const {
        const uint64_t t = static_cast<uint64_t>((static_cast<u128>(magic_) * n) >> 64);
        return (t + ((n - t) >> 1)) >> shift_;
    }

private:
    uint64_t d_;
    uint64_t magic_;
    unsigned shift_;
};

uint64_t magnitude(int64_t n) { return n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n); }

// `apply(n)` of every row of an int vector or sequence.
template <class Apply>
TypedVector each_row(const TypedVector& v, Apply apply) {
    TypedVector out;
    out.rows = v.rows;
    // Zeroing the room first costs less than a capacity check per row.
    out.ints.resize(v.rows);
    int64_t* o = out.ints.data();
    if (v.sequence) {
        // Every element lies between the first and last, inside int64.
        uint64_t value = static_cast<uint64_t>(v.sequence->start);
        const uint64_t step = static_cast<uint64_t>(v.sequence->step);
        for (size_t i = 0; i < v.rows; ++i, value += step) o[i] = apply(static_cast<int64_t>(value));
    } else {
        for (size_t i = 0; i < v.rows; ++i) o[i] = apply(v.ints[i]);
    }
    return out;
}

// The remainders of a rising sequence of non-negative ints, each from the
// one before: the step's remainder added, the divisor taken off once past it.
std::optional<TypedVector> rising_remainders(const TypedVector& v, const Divisor& d) {
    const IntSequence& s = *v.sequence;
    if (s.start < 0 || s.step < 0) return std::nullopt;
    const uint64_t divisor = d.divisor();
    const uint64_t step = static_cast<uint64_t>(s.step) - d.quotient(static_cast<uint64_t>(s.step)) * divisor;
    uint64_t r = static_cast<uint64_t>(s.start) - d.quotient(static_cast<uint64_t>(s.start)) * divisor;
    TypedVector out;
    out.rows = v.rows;
    out.ints.reserve(v.rows);
    for (size_t i = 0; i < v.rows; ++i) {
        out.ints.push_back(static_cast<int64_t>(r));
        r += step;  // both below the divisor, which is at most 2^63: no wrap
        r = r >= divisor ? r - divisor : r;
    }
    return out;
}

}  // namespace

std::optional<TypedVector> int_by_constant(std::string_view op, const TypedVector& dividend, int64_t divisor) {
    if ((op != "%" && op != "//") || (divisor >= -1 && divisor <= 1) || dividend.constant ||
        dividend.lane != Lane::Int)
        return std::nullopt;
    const Divisor d(magnitude(divisor));
    const bool negative_divisor = divisor < 0;
    if (op == "%" && dividend.sequence)
        if (auto rising = rising_remainders(dividend, d)) return rising;
    // The remainder takes the dividend's sign (truncating), as int `%` does.
    if (op == "%")
        return each_row(dividend, [&](int64_t n) {
            const uint64_t u = magnitude(n);
            const int64_t r = static_cast<int64_t>(u - d.quotient(u) * d.divisor());
            return n < 0 ? -r : r;
        });
    // Truncated, then one lower when inexact with the signs apart: the floor.
    return each_row(dividend, [&](int64_t n) {
        const uint64_t u = magnitude(n);
        const uint64_t q = d.quotient(u);
        const bool inexact = u != q * d.divisor();
        const bool apart = (n < 0) != negative_divisor;
        const int64_t truncated = apart ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
        return truncated - static_cast<int64_t>(inexact && apart);
    });
}

}  // namespace zerith
