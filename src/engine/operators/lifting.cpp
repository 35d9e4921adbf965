/*
 * Builds closures that apply an element operator across arrays, matrices and columns. lift_binary
 * and lift_unary capture the inner function, the result element type and a column label, and on
 * each call dispatch by LiftKind to a helper for that kind. A helper takes the collection out of
 * the Value variant, checks lengths, and walks the elements through combine_elements or
 * map_elements. It then rebuilds a collection of the same kind with the result element type, using
 * that kind's make factory. A failure from the inner operator stops the walk and is returned as it
 * is.
 */
#include "engine/operators/lifting.h"

namespace zerith {

namespace {

using Values = std::vector<Value>;

// Returns the collection a Value holds by shared pointer, or null when the variant holds any other
// alternative. A null here is how the lifts tell a scalar operand from a collection.
template <class T>
const T* payload(const Value& v) {
    const auto* p = std::get_if<std::shared_ptr<const T>>(&v);
    return p ? p->get() : nullptr;
}

// Applies the element operator position by position; an absent sequence means
// that side is a scalar, which keeps its side for every element.
Result<Values> combine_elements(const Values* left, const Value& left_scalar, const Values* right,
                                const Value& right_scalar, const BinaryFunction& inner) {
    // At least one side must be a sequence. Callers check that, and check equal lengths, before
    // calling, so n is the common length and indexing either sequence stays in range.
    size_t n = left ? left->size() : right->size();
    Values out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // When a side has no sequence, the whole Value passed for it goes to every call. For
        // example, [1,2,3] + 10 calls inner(1,10), inner(2,10) and inner(3,10).
        TRY(Value v, inner(left ? (*left)[i] : left_scalar, right ? (*right)[i] : right_scalar));
        out.push_back(std::move(v));
    }
    return out;
}

Result<Values> map_elements(const Values& values, const UnaryFunction& inner) {
    Values out;
    out.reserve(values.size());
    for (const Value& v : values) {
        TRY(Value r, inner(v));
        out.push_back(std::move(r));
    }
    return out;
}

const Values* values_or_null(const Array* array) { return array ? &array->values() : nullptr; }
const Values* values_or_null(const Column* column) { return column ? &column->values() : nullptr; }

// Produces, for example, "Cannot combine an array of length 3 with an array of length 2."
std::string length_mismatch(std::string_view noun, size_t left, size_t right) {
    return "Cannot combine " + std::string(noun) + " of length " + std::to_string(left) + " with " +
           std::string(noun) + " of length " + std::to_string(right) + ".";
}

Result<Value> lift_array(const BinaryFunction& inner, const Type& element, const Value& a, const Value& b) {
    const Array* left = payload<Array>(a);
    const Array* right = payload<Array>(b);
    // When neither operand is an array there is nothing to lift over, so the operator refuses even
    // though one side may be another collection.
    if (!left && !right) return fail_with("Expected array");
    if (left && right && left->size() != right->size())
        return fail_with(length_mismatch("an array", left->size(), right->size()));
    // The scalar for a side is read only when that side's sequence pointer is null, so passing a
    // and b whole covers both the collection case and the scalar case.
    TRY(Values out, combine_elements(values_or_null(left), a, values_or_null(right), b, inner));
    TRY(Array result, Array::make(std::move(out), element));
    return make_value(std::move(result));
}

Result<Value> lift_column(const BinaryFunction& inner, const Type& element, const std::string& label,
                          const Value& a, const Value& b) {
    const Column* left = payload<Column>(a);
    const Column* right = payload<Column>(b);
    if (!left && !right) return fail_with("Expected column");
    if (left && right && left->cells->size() != right->cells->size())
        return fail_with(length_mismatch("a column", left->cells->size(), right->cells->size()));
    TRY(Values out, combine_elements(values_or_null(left), a, values_or_null(right), b, inner));
    // The result column takes the captured label rather than either operand's.
    TRY(Column result, Column::make(label, std::move(out), element));
    return make_value(std::move(result));
}

Result<Value> lift_matrix(const BinaryFunction& inner, const Type& element, const Value& a, const Value& b) {
    const Matrix* left = payload<Matrix>(a);
    const Matrix* right = payload<Matrix>(b);
    if (!left && !right) return fail_with("Expected matrix");
    // Only the row counts are compared here; a width mismatch is caught row by row below. The
    // message reports each matrix's width as the length of its first row.
    if (left && right && left->rows.size() != right->rows.size())
        return fail_with("Cannot combine a " + std::to_string(left->rows.size()) + "x" + std::to_string(matrix_width(*left)) +
                         " matrix with a " + std::to_string(right->rows.size()) + "x" +
                         std::to_string(matrix_width(*right)) + " matrix.");
    // Row i of the left matrix pairs with row i of the right. A scalar side passes the whole Value
    // a or b for every element of every row.
    size_t n = left ? left->rows.size() : right->rows.size();
    std::vector<Values> rows;
    rows.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const Values* left_row = left ? &left->rows[i] : nullptr;
        const Values* right_row = right ? &right->rows[i] : nullptr;
        // For example, a 2x3 matrix plus a 2x2 matrix passes the row-count check and then fails
        // here on the first row.
        if (left_row && right_row && left_row->size() != right_row->size())
            return fail_with("Matrix rows have different lengths.");
        TRY(Values row, combine_elements(left_row, a, right_row, b, inner));
        rows.push_back(std::move(row));
    }
    TRY(Matrix result, Matrix::make(element, std::move(rows)));
    return make_value(std::move(result));
}

Result<Value> lift_unary_value(LiftKind kind, const UnaryFunction& inner, const Type& element,
                               const std::string& label, const Value& v) {
    // A unary lift has one operand, so it must be a collection of the captured kind. Unlike the
    // binary lift, there is no scalar case.
    if (kind == LiftKind::Column) {
        const Column* column = payload<Column>(v);
        if (!column) return fail_with("Expected column");
        TRY(Values out, map_elements(column->values(), inner));
        TRY(Column result, Column::make(label, std::move(out), element));
        return make_value(std::move(result));
    }
    // A collection of the wrong kind gets a null here: for example, an array under
    // LiftKind::Matrix, or a matrix under LiftKind::Array. It falls through to the final "Expected
    // collection" failure.
    if (const Array* array = kind == LiftKind::Array ? payload<Array>(v) : nullptr) {
        TRY(Values out, map_elements(array->values(), inner));
        TRY(Array result, Array::make(std::move(out), element));
        return make_value(std::move(result));
    }
    const Matrix* matrix = kind == LiftKind::Matrix ? payload<Matrix>(v) : nullptr;
    if (!matrix) return fail_with("Expected collection");
    std::vector<Values> rows;
    rows.reserve(matrix->rows.size());
    for (const Values& row : matrix->rows) {
        TRY(Values out, map_elements(row, inner));
        rows.push_back(std::move(out));
    }
    TRY(Matrix result, Matrix::make(element, std::move(rows)));
    return make_value(std::move(result));
}

}  // namespace

// The inner function is shared by pointer, so every copy of the returned closure calls the same
// element operator. The element type and label are captured by value when the lift is built.
BinaryFunction lift_binary(LiftKind kind, std::shared_ptr<const BinaryFunction> inner, Type element,
                           std::string label) {
    return [kind, inner = std::move(inner), element = std::move(element), label = std::move(label)](
               const Value& a, const Value& b) -> Result<Value> {
        switch (kind) {
            case LiftKind::Array: return lift_array(*inner, element, a, b);
            case LiftKind::Matrix: return lift_matrix(*inner, element, a, b);
            case LiftKind::Column: return lift_column(*inner, element, label, a, b);
        }
        // The switch names every LiftKind, so this line is reached only for a kind value outside
        // those enumerators.
        return fail_with("Expected collection");
    };
}

// The returned closure does all its dispatching inside lift_unary_value, on every call.
UnaryFunction lift_unary(LiftKind kind, std::shared_ptr<const UnaryFunction> inner, Type element,
                         std::string label) {
    return [kind, inner = std::move(inner), element = std::move(element), label = std::move(label)](
               const Value& v) { return lift_unary_value(kind, *inner, element, label, v); };
}

}  // namespace zerith
