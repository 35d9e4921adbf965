// Whether pure row expressions may run a column at a time. On by default; the
// tests turn it off to compare the column road with the element road.
#pragma once

namespace zerith {

bool bulk_kernels_enabled();
void set_bulk_kernels_enabled(bool enabled);

}  // namespace zerith
