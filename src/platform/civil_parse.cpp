#include "platform/civil_time.h"

namespace zerith {

std::optional<Date> parse_date(std::string_view, std::string_view) { return std::nullopt; }
std::optional<Time> parse_time(std::string_view, std::string_view) { return std::nullopt; }
std::optional<DateTime> parse_datetime(std::string_view, std::string_view) { return std::nullopt; }

}  // namespace zerith
