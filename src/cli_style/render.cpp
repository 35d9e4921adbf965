/*
 * Turns a result into terminal text: a table becomes a box-drawn grid, and any other value becomes
 * its formatted text followed by its type in brackets. For a table, every cell is formatted once
 * into per-column strings. The widest display width, header included, sets each column's width.
 * Border rows and content lines are then built from those same widths, so every line has the same
 * column boundaries. When colour is asked for, borders, headers and values are painted separately.
 */
#include "cli_style/render.h"

#include <algorithm>
#include <vector>

#include "cli_style/layout.h"
#include "cli_style/palette.h"
#include "engine/formatting/format_result.h"
#include "platform/terminal.h"

namespace zerith {

namespace {

constexpr std::string_view BAR = "│";

struct GridColumn {
    std::string header;
    std::string type_name;
    std::vector<std::string> cells;
    size_t width = 0;
    bool numeric = false;
};

std::vector<GridColumn> grid_columns(const Table& table) {
    std::vector<GridColumn> columns;
    for (size_t c = 0; c < table.schema.size(); ++c) {
        const auto& [name, type] = table.schema[c];
        // The header's width is the starting width, so a column is never narrower than its name.
        GridColumn column{name, type.name, {}, display_width(name), is_numeric(type.name)};
        for (size_t r = 0; r < table.row_count(); ++r) {
            column.cells.push_back(format_result(table.columns[c]->at(r)));
            column.width = std::max(column.width, display_width(column.cells.back()));
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

std::string header_cell(const GridColumn& column, bool colour) {
    std::string cell = " " + pad(column.header, column.width, column.numeric) + " ";
    return colour ? terminal::paint_bold(cell, HEADER_COLOUR) : cell;
}

std::string data_cell(const GridColumn& column, size_t row, bool colour) {
    const std::string& text = column.cells[row];
    std::string cell = " " + pad(text, column.width, column.numeric) + " ";
    if (!colour) return cell;
    // The tint is chosen from the unpadded cell text, so each boolean cell is coloured by its own
    // TRUE or FALSE.
    auto tint = value_color(column.type_name, text);
    return tint ? terminal::paint(cell, *tint) : cell;
}

template <class CellText>
std::string content_line(const std::vector<GridColumn>& columns, bool colour, CellText cell_text) {
    // The bar is painted once and reused at the start of the line and after every cell.
    const std::string bar = colour ? terminal::paint(BAR, BORDER_COLOUR) : std::string(BAR);
    std::string line = bar;
    for (const auto& column : columns) {
        line += cell_text(column);
        line += bar;
    }
    return line;
}

}  // namespace

std::string render_table(const Table& table, bool colour) {
    // A table with no columns has no widths to draw a grid from, so a fixed note is returned
    // instead.
    if (table.schema.empty()) return "(empty table)";
    const auto columns = grid_columns(table);
    std::vector<size_t> widths;
    for (const auto& column : columns) widths.push_back(column.width);

    std::string out = render_grid(widths, colour, TOP_BORDER);
    out += "\n";
    out += content_line(columns, colour, [&](const GridColumn& column) { return header_cell(column, colour); });
    // With no rows, the separator is left out and the header sits directly on the bottom border.
    if (table.row_count() > 0) {
        out += "\n";
        out += render_grid(widths, colour, SEPARATOR_BORDER);
        for (size_t r = 0; r < table.row_count(); ++r) {
            out += "\n";
            out += content_line(columns, colour, [&](const GridColumn& column) { return data_cell(column, r, colour); });
        }
    }
    out += "\n";
    out += render_grid(widths, colour, BOTTOM_BORDER);
    return out;
}

std::string render_scalar(const Value& value, const Type& type, bool colour) {
    const std::string text = format_result(value);
    const std::string note = "(" + type.text() + ")";
    if (!colour) return text + "  " + note;
    return terminal::paint_bold(text, value_color(type.name, text)) + "  " + terminal::paint(note, TYPE_NOTE_COLOUR);
}

std::string render_result(const Value& value, const Type& type, bool colour) {
    if (value.is<std::shared_ptr<const Table>>()) return render_table(*value.as<std::shared_ptr<const Table>>(), colour);
    return render_scalar(value, type, colour);
}

}  // namespace zerith
