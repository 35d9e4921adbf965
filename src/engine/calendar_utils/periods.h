// Period bounds of a date: month, quarter and year.
#pragma once

#include "platform/civil_time.h"

namespace zerith {

Date start_of_month(Date d);
Date end_of_month(Date d);
Date start_of_quarter(Date d);
Date end_of_quarter(Date d);
Date start_of_year(Date d);
Date end_of_year(Date d);

}  // namespace zerith
