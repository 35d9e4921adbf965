// The engine's one error value and the Result type every fallible operation returns.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zerith {

struct ExpressionError {
    std::string message;
    std::optional<uint64_t> position;
};

template <class T>
using Result = std::expected<T, ExpressionError>;

// Builds the failing side of any Result<T>.
inline std::unexpected<ExpressionError> fail_with(std::string message,
                                                  std::optional<uint64_t> position = std::nullopt) {
    return std::unexpected(ExpressionError{std::move(message), position});
}

// Gives an error that has no position yet the given one; one that has keeps it.
inline ExpressionError at_position(ExpressionError error, uint64_t position) {
    if (!error.position) error.position = position;
    return error;
}

// A name (variable, column, field, module, variant) in messages: inside double
// quotes with backslash escapes.
std::string quote_name(std::string_view name);
// A single character in messages: inside single quotes, escaped the same way.
std::string quote_char(char32_t c);

}  // namespace zerith

#define ZERITH_CAT_INNER(a, b) a##b
#define ZERITH_CAT(a, b) ZERITH_CAT_INNER(a, b)

// TRY(auto x, expr);  binds the value of a Result or returns its error.
#define TRY_IMPL(tmp, lhs, expr)                                     \
    auto tmp = (expr);                                               \
    if (!tmp) return std::unexpected(std::move(tmp).error());        \
    lhs = std::move(*tmp)
#define TRY(lhs, expr) TRY_IMPL(ZERITH_CAT(try_result_, __COUNTER__), lhs, expr)

// TRY_VOID(expr);  for a Result<void>, or when the value is not needed.
#define TRY_VOID_IMPL(tmp, expr)                                     \
    do {                                                             \
        auto tmp = (expr);                                           \
        if (!tmp) return std::unexpected(std::move(tmp).error());    \
    } while (0)
#define TRY_VOID(expr) TRY_VOID_IMPL(ZERITH_CAT(try_result_, __COUNTER__), expr)
