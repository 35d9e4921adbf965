// Type annotations of declarations: which are supported and what they denote.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

// Checks an annotation and yields the type it denotes. Annotation names
// arrive lower-cased, so a struct is also found by its lower-cased name and
// stands for the struct's own type (with its fields), the type its values have.
// `what` is "parameter \"x\"", "return" or "field \"x\"".
Result<Type> validate_annotation(const Type& annotation, const std::string& what, uint64_t position,
                                 const FunctionTable& functions);

// A type in its text form ("array{int}", "table{qty: int}") naming a type that
// values can have; names are read ignoring ASCII case, labels as written.
Result<Type> parse_type_text(std::string_view text);

// Whether `name` is one of the argument-free value types ("int", "currency", ...).
bool is_plain_type_name(std::string_view name);

// Replaces every flat `self` (the annotation `Self`) by the struct's type.
Type substitute_self(const Type& type, const Type& struct_type);

// Whether a value of type `actual` may be passed where `declared` is annotated.
// A column's label is its name, which an annotation can't write, so it is ignored.
bool accepts_type(const Type& declared, const Type& actual);

}  // namespace zerith
