/*
 * Implements complex addition, subtraction, multiplication and division on Value operands. Each
 * operand is first turned into a Complex: a plain number becomes a real part with a zero imaginary
 * part. The parts are then combined with checked Decimal arithmetic. Any failure from that
 * conversion or from a Decimal step is returned through TRY before a result is built.
 */
#include "engine/operators/arithmetic.h"

namespace zerith {

namespace {

// A number joins complex arithmetic as a real part with no imaginary part.
Result<Complex> as_complex(const Value& v) {
    if (v.is<Complex>()) return v.as<Complex>();
    if (v.is<Number>()) return Complex{number_to_decimal(v.as<Number>()), Decimal{}};
    return fail_with("Expected numeric value");
}

// The left operand is converted first, so when both sides are invalid the error reported is the
// left's.
Result<std::pair<Complex, Complex>> operands(const Value& left, const Value& right) {
    TRY(Complex a, as_complex(left));
    TRY(Complex b, as_complex(right));
    return std::pair{a, b};
}

// x * y + sign * (u * v), the shape of every product term below.
Result<Decimal> products(const Decimal& x, const Decimal& y, const Decimal& u, const Decimal& v, bool subtract) {
    TRY(Decimal first, decimal_mul(x, y));
    TRY(Decimal second, decimal_mul(u, v));
    return subtract ? decimal_sub(first, second) : decimal_add(first, second);
}

}  // namespace

Result<Value> complex_add(const Value& left, const Value& right) {
    TRY(auto ab, operands(left, right));
    TRY(Decimal real, decimal_add(ab.first.real, ab.second.real));
    TRY(Decimal imag, decimal_add(ab.first.imag, ab.second.imag));
    return Value(Complex{real, imag});
}

Result<Value> complex_subtract(const Value& left, const Value& right) {
    TRY(auto ab, operands(left, right));
    TRY(Decimal real, decimal_sub(ab.first.real, ab.second.real));
    TRY(Decimal imag, decimal_sub(ab.first.imag, ab.second.imag));
    return Value(Complex{real, imag});
}

Result<Value> complex_multiply(const Value& left, const Value& right) {
    TRY(auto ab, operands(left, right));
    auto [a, b] = ab.first;
    auto [c, d] = ab.second;
    // Uses (a+bi)(c+di) = (ac − bd) + (ad + bc)i. For example, (1+2i)(3+4i) has real part 3 − 8 =
    // −5 and imaginary part 4 + 6 = 10.
    TRY(Decimal real, products(a, c, b, d, true));
    TRY(Decimal imag, products(a, d, b, c, false));
    return Value(Complex{real, imag});
}

Result<Value> complex_divide(const Value& left, const Value& right) {
    TRY(auto ab, operands(left, right));
    auto [a, b] = ab.first;
    auto [c, d] = ab.second;
    // Divides by multiplying through by the conjugate c − di, so the denominator is c² + d², which
    // is zero for a divisor of 0 or 0+0i.
    TRY(Decimal denominator, products(c, c, d, d, false));
    if (denominator.is_zero()) return fail_with(std::string(DIVIDE_BY_ZERO));
    // The numerators are ac + bd and bc − ad. For example, (1+2i)/(1+1i) has denominator 2, real
    // part (1+2)/2 = 1.5 and imaginary part (2−1)/2 = 0.5.
    TRY(Decimal real_numerator, products(a, c, b, d, false));
    TRY(Decimal imag_numerator, products(b, c, a, d, true));
    TRY(Decimal real, decimal_div(real_numerator, denominator));
    TRY(Decimal imag, decimal_div(imag_numerator, denominator));
    return Value(Complex{real, imag});
}

}  // namespace zerith
