// Tables and matrices laid out in aligned columns. Widths count Unicode scalar
// values, not bytes, so "Ärger" is five wide.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/formatting/format_result.h"
#include "engine/formatting/grid_text.h"
#include "platform/unicode.h"

namespace zerith {

namespace {

// A cell holds its text with the width counted once, so each padding step is a plain subtraction.
struct Cell {
    std::string text;
    size_t width;
};

Cell make_cell(std::string text) {
    size_t width = unicode::count_chars(text);
    return {std::move(text), width};
}

// Callers always pass the column's maximum width, taken over the header and every cell, so width -
// cell.width never goes below zero.
std::string pad_right(const Cell& cell, size_t width) {
    return cell.text + std::string(width - cell.width, ' ');
}

// Matrix cells are right-aligned so digits line up: "7" in a column of width 3 becomes "  7".
std::string pad_left(const Cell& cell, size_t width) {
    return std::string(width - cell.width, ' ') + cell.text;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace

// The output is a header line, a dash line, then one line per row, with cells padded on the right.
// For columns item(bolts, nuts) and qty(120, 45), the widths are 5 and 3. That gives "item  |
// qty", "------+----", "bolts | 120" and "nuts  | 45 ". The last column keeps its trailing spaces.
std::string format_table_grid(const Table& table) {
    if (table.schema.empty()) return "(empty table)";
    size_t column_count = table.schema.size();
    size_t row_count = table.row_count();

    std::vector<Cell> headers;
    std::vector<size_t> widths;
    for (const auto& [name, type] : table.schema) {
        headers.push_back(make_cell(name));
        widths.push_back(headers.back().width);
    }
    // Cells are kept row-major so each line is built from one row.
    std::vector<std::vector<Cell>> rows(row_count);
    // The table is filled one column at a time. Each pass appends column c's cell to every row, so
    // rows[r][c] always matches schema entry c.
    for (size_t c = 0; c < column_count; ++c) {
        const std::vector<Value>& column = table.columns[c]->values();
        for (size_t r = 0; r < row_count; ++r) {
            // A shorter later column breaks the table invariant; show it blank rather than crash.
            rows[r].push_back(make_cell(r < column.size() ? format_result(column[r]) : ""));
            widths[c] = std::max(widths[c], rows[r].back().width);
        }
    }

    std::vector<std::string> line_parts(column_count);
    for (size_t c = 0; c < column_count; ++c) line_parts[c] = pad_right(headers[c], widths[c]);
    std::string out = join(line_parts, " | ");
    for (size_t c = 0; c < column_count; ++c) line_parts[c] = std::string(widths[c], '-');
    out += '\n';
    out += join(line_parts, "-+-");
    for (const auto& row : rows) {
        for (size_t c = 0; c < column_count; ++c) line_parts[c] = pad_right(row[c], widths[c]);
        out += '\n';
        out += join(line_parts, " | ");
    }
    return out;
}

// A matrix with no rows prints "[]" with the element type on the next line. Otherwise the column
// count comes from the first row. Shorter rows get blank cells, and elements past that count are
// not shown. Rows are joined by two spaces, for example "[1  2\n3  4]\nint".
std::string format_matrix(const Matrix& matrix) {
    std::string type_line = matrix.element_type.text();
    if (matrix.rows.empty()) return type_line.insert(0, "[]\n");
    size_t column_count = matrix.rows.front().size();

    std::vector<std::vector<Cell>> cells;
    std::vector<size_t> widths(column_count, 0);
    for (const auto& row : matrix.rows) {
        cells.emplace_back();
        for (size_t c = 0; c < column_count; ++c) {
            cells.back().push_back(make_cell(c < row.size() ? format_result(row[c]) : ""));
            widths[c] = std::max(widths[c], cells.back().back().width);
        }
    }

    std::vector<std::string> lines;
    for (const auto& row : cells) {
        std::vector<std::string> padded;
        for (size_t c = 0; c < column_count; ++c) padded.push_back(pad_left(row[c], widths[c]));
        lines.push_back(join(padded, "  "));
    }
    std::string out = "[";
    out += join(lines, "\n");
    out += "]\n";
    out += type_line;
    return out;
}

}  // namespace zerith
