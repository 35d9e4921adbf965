#include "platform/civil_time.h"

namespace zerith {

Result<std::string> format_date(Date, std::string_view) { return fail_with("Date formatting is not available yet."); }
Result<std::string> format_time(Time, std::string_view) { return fail_with("Time formatting is not available yet."); }
Result<std::string> format_datetime(DateTime, std::string_view) { return fail_with("Date formatting is not available yet."); }

}  // namespace zerith
