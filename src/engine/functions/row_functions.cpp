#include "engine/functions/row_functions.h"

#include "engine/values/collection.h"

namespace zerith {

void register_row_scoped(SpecMap& table, std::vector<RowScopedEntry> entries) {
    for (auto& entry : entries) {
        std::string name(entry.name);
        table[name] = new_lazy(name, entry.min_args, entry.max_args, std::move(entry.result_type),
                               std::move(entry.impl), entry.row_scope_from);
    }
}

bool is_element_sequence(const Type& t) {
    return (t.name == "array" || t.name == "column") && t.arg_list().size() == 1;
}

const std::vector<Value>* sequence_elements(const Value& v) {
    if (v.is<std::shared_ptr<const Array>>()) return &v.as<std::shared_ptr<const Array>>()->values;
    if (v.is<std::shared_ptr<const Column>>()) return &v.as<std::shared_ptr<const Column>>()->values;
    return nullptr;
}

}  // namespace zerith
