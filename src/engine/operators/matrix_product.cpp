/*
 * Implements the '@' matrix product for matrices whose element types can be multiplied and added.
 * resolve_matmul runs at type resolution. It looks up the element '*', the '+' on the product's
 * type and a zero of that type. Only when all three exist and '+' keeps the type does it bundle
 * them into ElementOps inside a closure. When evaluated, multiply_matrices computes each entry as
 * a running sum of row-by-column products, starting from that zero.
 */
#include "engine/operators/lifting.h"

namespace zerith {

namespace {

// The sum an entry starts from. Element types without a zero are refused at
// resolution rather than summed from a zero of the wrong type.
std::optional<Value> zero_of(const Type& element) {
    // A type with arguments gets no zero, so a matrix of collections has no '@'.
    if (element.has_args()) return std::nullopt;
    if (element.name == "int") return Value::integer(0);
    if (element.name == "decimal") return Value::decimal(Decimal{});
    if (element.name == "complex") return Value(Complex{});
    if (element.name == "duration") return Value(Duration{});
    // Quantity kinds are matched by their keyword, so each one gets a zero amount tagged with its
    // own kind.
    for (QuantityKind kind : {QuantityKind::Currency, QuantityKind::Tonnage, QuantityKind::Percent}) {
        if (element.name == quantity_keyword(kind)) return Value(Quantity{Decimal{}, kind});
    }
    return std::nullopt;
}

// Holds everything the product closure needs, resolved once: the two element operators, the
// starting value for each sum and the result element type.
struct ElementOps {
    std::shared_ptr<const BinaryFunction> multiply;
    std::shared_ptr<const BinaryFunction> add;
    Value zero;
    Type element;
};

Result<Value> multiply_matrices(const ElementOps& ops, const Value& a, const Value& b) {
    const auto* left_ptr = std::get_if<std::shared_ptr<const Matrix>>(&a);
    const auto* right_ptr = std::get_if<std::shared_ptr<const Matrix>>(&b);
    if (!left_ptr || !right_ptr) return fail_with("Expected two matrices for '@'.");
    const Matrix& left = **left_ptr;
    const Matrix& right = **right_ptr;
    // The shapes are n×u and v×w. A width comes from the first row, so a matrix with no rows has
    // width 0.
    size_t n = left.rows.size(), u = matrix_width(left), v = right.rows.size(), w = matrix_width(right);
    // For example, 2x3 @ 2x3 fails because 3 ≠ 2, while 2x3 @ 3x4 gives a 2x4 result.
    if (u != v)
        return fail_with("Cannot multiply a " + std::to_string(n) + "x" + std::to_string(u) + " matrix by a " +
                         std::to_string(v) + "x" + std::to_string(w) +
                         " matrix with '@': the first matrix's column count (" + std::to_string(u) +
                         ") must match the second's row count (" + std::to_string(v) + ").");
    std::vector<std::vector<Value>> rows(n);
    for (size_t i = 0; i < n; ++i) {
        rows[i].reserve(w);
        for (size_t k = 0; k < w; ++k) {
            // Starting from the typed zero keeps each sum the same type as the products added to
            // it.
            Value sum = ops.zero;
            for (size_t j = 0; j < u; ++j) {
                // Terms are added in increasing j, and a failure from either '*' or '+' ends the
                // whole product.
                TRY(Value product, (*ops.multiply)(left.rows[i][j], right.rows[j][k]));
                TRY(sum, (*ops.add)(sum, product));
            }
            rows[i].push_back(std::move(sum));
        }
    }
    TRY(Matrix result, Matrix::make(ops.element, std::move(rows)));
    return make_value(std::move(result));
}

}  // namespace

// Returns nullopt, meaning no '@' for these types, unless both sides are matrix with exactly one
// type argument and the element operators resolve.
std::optional<ResolvedBinary> resolve_matmul(const Type& left, const Type& right) {
    if (left.name != "matrix" || right.name != "matrix" || left.arg_list().size() != 1 ||
        right.arg_list().size() != 1)
        return std::nullopt;
    auto product = resolve_binary("*", left.element(), right.element());
    if (!product) return std::nullopt;
    auto zero = zero_of(product->result);
    auto sum = resolve_binary("+", product->result, product->result);
    // The sum must keep the product's type: int*int gives int and int+int gives int. A '+' that
    // returned another type would change the sum's type after the first term.
    if (!zero || !sum || !(sum->result == product->result)) return std::nullopt;
    ElementOps ops{product->func, sum->func, *zero, product->result};
    Type result = Type::of("matrix", product->result);
    auto func = std::make_shared<const BinaryFunction>(
        [ops = std::move(ops)](const Value& a, const Value& b) { return multiply_matrices(ops, a, b); });
    return ResolvedBinary{std::move(result), std::move(func)};
}

}  // namespace zerith
