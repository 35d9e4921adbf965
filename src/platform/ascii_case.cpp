/*
 * Case mapping that changes only the bytes A–Z and a–z, copying every other byte, UTF-8 ones
 * included, as it is, so the result has the input's length.
 */
#include "platform/ascii_case.h"

namespace zerith {

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool is_all_upper(std::string_view s) { return ascii_upper(s) == s; }

}  // namespace zerith
