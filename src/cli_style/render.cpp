#include "cli_style/render.h"

#include "engine/formatting/format_result.h"

namespace zerith {

// Plain placeholders until the styled renderer lands.
std::string render_table(const Table& table, bool) { return format_result(make_value(table)); }
std::string render_scalar(const Value& value, const Type& type, bool) {
    return format_result(value) + " (" + type.text() + ")";
}
std::string render_result(const Value& value, const Type& type, bool colour) {
    if (value.is<std::shared_ptr<const Table>>()) return render_table(*value.as<std::shared_ptr<const Table>>(), colour);
    return render_scalar(value, type, colour);
}

}  // namespace zerith
