#include "engine/error/error.h"

namespace zerith {

std::string quote_name(std::string_view name) { return "\"" + std::string(name) + "\""; }
std::string quote_char(char32_t c) { return c < 128 ? std::string("'") + static_cast<char>(c) + "'" : "'?'"; }

}  // namespace zerith
