/*
 * Builds the reference for the built-in modules by reading their texts line by line. module_docs
 * splits the listed module names and cuts each text into lines. It takes the leading comment block
 * as the module summary, and each fn together with the comment lines just above it as a function
 * entry. Worked examples come from EXAMPLES, matched by module and function name. Because the docs
 * follow the texts' layout, a header must sit on one line starting with "fn ", and a blank line
 * ends each body.
 */
#include "engine/evaluator/module_docs.h"

#include "engine/evaluator/module_texts.h"

namespace zerith {

namespace {

// Module and function name select the entry. The example and result are kept as views into this
// static table, so they outlive every returned doc.
struct ModuleExample {
    std::string_view module, name, example, result;
};

// The module texts stay byte for byte, so their examples live here.
constexpr ModuleExample EXAMPLES[] = {
    {"math", "clamp", "clamp(15.0, 0.0, 10.0)", "10  (decimal)"},
    {"math", "lerp", "lerp(10.0, 20.0, 0.25)", "12.5  (decimal)"},
    {"math", "sign", "sign(-2.5)", "-1  (int)"},
    {"stats", "mean", "mean(array(1.0, 2.0, 6.0))", "3  (decimal)"},
    {"stats", "median", "median(array(3.0, 1.0, 2.0, 10.0))", "2.5  (decimal)"},
    {"stats", "variance", "variance(array(1.0, 2.0, 3.0, 4.0))", "1.25  (decimal)"},
    {"stats", "stdev", "stdev(array(2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0))", "2  (decimal)"},
    {"stats", "zscore", "zscore(9.0, array(2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0))", "2  (decimal)"},
    {"finance", "npv", "npv(0.1, array(-100.0, 110.0))", "0  (decimal)"},
    {"finance", "fv", "fv(0.05, 2, 100.0)", "110.25  (decimal)"},
    {"finance", "pv", "pv(0.05, 2, 110.25)", "100  (decimal)"},
    {"finance", "pmt", "round(pmt(0.01, 12, 1000.0), 2)", "88.85  (decimal)"},
    {"calendar", "is_weekend", "is_weekend(2024-03-02)", "TRUE  (boolean)"},
    {"calendar", "is_business_day", "is_business_day(2024-03-01)", "TRUE  (boolean)"},
    {"calendar", "next_business_day", "next_business_day(2024-03-01)", "2024-03-04  (date)"},
    {"calendar", "previous_business_day", "previous_business_day(2024-03-04)", "2024-03-01  (date)"},
    {"calendar", "fiscal_quarter", "fiscal_quarter(2024-05-17, 4)", "1  (int)"},
};

// Splits on newlines without copying. A trailing newline yields no final empty line, but blank
// lines inside stay as empty views, and these later end comment blocks and bodies: "a", newline,
// newline, "b", newline gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

// Strips spaces only; tabs are kept.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Comment lines joined into one line of prose.
void add_words(std::string& out, std::string_view words) {
    words = trimmed(words);
    // A bare "//" line adds nothing, so the joined prose never gets a double space.
    if (words.empty()) return;
    if (!out.empty()) out += ' ';
    out += words;
}

// The opening comment without its "stdlib "name" —" label and import line.
std::string summary_of(const std::vector<std::string_view>& lines) {
    std::string summary;
    for (std::string_view line : lines) {
        // The summary is the leading run of comment lines; the first other line, normally the
        // blank one after the import line, ends it.
        if (!line.starts_with("//")) break;
        std::string_view words = trimmed(line.substr(2));
        if (words.starts_with("import ")) continue;
        // Only the first line loses its label. For math, the text after the dash, "small numeric
        // helpers with no domain of their own.", starts the summary.
        if (size_t dash = words.find("\u2014 "); summary.empty() && dash != std::string_view::npos)
            words = words.substr(dash + std::string_view("\u2014 ").size());
        add_words(summary, words);
    }
    return summary;
}

const ModuleExample* example_for(std::string_view module, std::string_view name) {
    for (const auto& example : EXAMPLES)
        if (example.module == module && example.name == name) return &example;
    return nullptr;
}

// Every `fn` with the comment block right above it; a blank line ends a block.
std::vector<ModuleFunctionDoc> functions_of(std::string_view module, const std::vector<std::string_view>& lines) {
    std::vector<ModuleFunctionDoc> functions;
    std::string comment;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // Consecutive comment lines become the description of the fn that follows them.
        if (line.starts_with("//")) {
            add_words(comment, line.substr(2));
            continue;
        }
        // Any other line, blank ones included, drops a comment that no fn follows directly.
        if (!line.starts_with("fn ")) {
            comment.clear();
            continue;
        }
        std::string_view header = trimmed(line.substr(3));
        // The header's trailing "=" is left out of the signature.
        if (header.ends_with("=")) header = trimmed(header.substr(0, header.size() - 1));
        std::string body;
        while (i + 1 < lines.size() && !trimmed(lines[i + 1]).empty()) add_words(body, lines[++i]);
        ModuleFunctionDoc doc{std::string(module), std::string(header.substr(0, header.find('('))),
                              std::string(header), comment.empty() ? "Defined as `" + body + "`." : comment, {}, {}};
        if (const auto* example = example_for(module, doc.name)) {
            doc.example = example->example;
            doc.result = example->result;
        }
        functions.push_back(std::move(doc));
        comment.clear();
    }
    return functions;
}

}  // namespace

std::vector<ModuleDoc> module_docs() {
    std::vector<ModuleDoc> modules;
    // This name list alone sets the listing order. Each name must have a text, because the
    // optional is dereferenced without a check.
    std::string_view names = BUILTIN_MODULE_NAMES;
    while (!names.empty()) {
        size_t comma = names.find(", ");
        std::string_view name = names.substr(0, comma);
        names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 2);
        std::vector<std::string_view> lines = lines_of(*builtin_module_text(name));
        modules.push_back({std::string(name), summary_of(lines), functions_of(name, lines)});
    }
    // An example whose function no text declares is still listed, appended after the declared ones
    // with an empty signature and description.
    for (const auto& example : EXAMPLES) {
        for (auto& module : modules) {
            if (module.name != example.module) continue;
            bool declared = false;
            for (const auto& fn : module.functions) declared = declared || fn.name == example.name;
            if (!declared)
                module.functions.push_back({module.name, std::string(example.name), {}, {}, example.example, example.result});
        }
    }
    return modules;
}

}  // namespace zerith
