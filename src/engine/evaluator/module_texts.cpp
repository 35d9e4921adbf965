// The four built-in module texts, written in the language itself.
#include "engine/evaluator/module_texts.h"

namespace zerith {

namespace {

// In math, clamp(15.0, 0.0, 10.0) takes the x > hi branch and gives 10, and lerp(10.0, 20.0, 0.25)
// is 10 + 10 * 0.25 = 12.5. module_docs reads this layout, so each header stays on one line ending
// in "=".
constexpr std::string_view MATH_MODULE = R"zerith(// stdlib "math" — small numeric helpers with no domain of their own.
//
// import "math"

fn clamp(x: decimal, lo: decimal, hi: decimal) -> decimal =
  if x < lo then lo else if x > hi then hi else x

fn lerp(a: decimal, b: decimal, t: decimal) -> decimal =
  a + (b - a) * t

fn sign(x: decimal) -> int =
  if x > 0.0 then 1 else if x < 0.0 then -1 else 0
)zerith";

// median averages the two middle values for an even count: 3, 1, 2, 10 sorts to 1, 2, 3, 10,
// giving (2 + 3) / 2 = 2.5. variance divides by the count: for 1, 2, 3, 4 the squared deviations
// from 2.5 sum to 5, and 5 / 4 = 1.25.
constexpr std::string_view STATS_MODULE = R"zerith(// stdlib "stats" — descriptive statistics over an array{decimal}.
//
// import "stats"

fn mean(values: array{decimal}) -> decimal =
  avg(values)

fn median(values: array{decimal}) -> decimal =
  if len(values) % 2 = 1
  then at(sort(values), len(values) // 2)
  else (at(sort(values), len(values) // 2 - 1) + at(sort(values), len(values) // 2)) / 2.0

fn variance(values: array{decimal}) -> decimal =
  reduce(values, 0.0, [acc] + ([_] - mean(values)) ^ 2.0) / len(values)

fn stdev(values: array{decimal}) -> decimal =
  variance(values) ^ 0.5

fn zscore(x: decimal, values: array{decimal}) -> decimal =
  (x - mean(values)) / stdev(values)
)zerith";

// npv folds the reversed array: for rate 0.1 and -100, 110 it gives 110, then -100 + 110 / 1.1 =
// 0. fv(0.05, 2, 100.0) is 100 * 1.05^2 = 110.25, and pv reverses it.
constexpr std::string_view FINANCE_MODULE = R"zerith(// stdlib "finance" — time-value-of-money helpers over decimal amounts.
// `rate` is a per-period rate as a plain decimal (0.08, not 8%);
// pass `8%::DECIMAL` if you have a percent value.
//
// import "finance"

// Net present value of `cashflows[0], cashflows[1], ...` (cashflows[0]
// is not discounted — it's "now"), folded right-to-left (Horner's
// method) so no per-element index is needed.
fn npv(rate: decimal, cashflows: array{decimal}) -> decimal =
  reduce(reverse(cashflows), 0.0, [_] + [acc] / (1.0 + rate))

// Future value of a lump sum `pv` after `nper` periods at `rate`.
fn fv(rate: decimal, nper: int, pv: decimal) -> decimal =
  pv * (1.0 + rate) ^ nper

// Present value of a lump sum `fv` received after `nper` periods.
fn pv(rate: decimal, nper: int, fv: decimal) -> decimal =
  fv / (1.0 + rate) ^ nper

// The fixed payment that amortizes loan principal `principal` over
// `nper` periods at `rate` (a positive number: the amount owed each
// period, not signed cashflow).
fn pmt(rate: decimal, nper: int, principal: decimal) -> decimal =
  principal * rate / (1.0 - 1.0 / (1.0 + rate) ^ nper)
)zerith";

// From Friday (4), next_business_day adds 3 days, and from Saturday (5) it adds 2. fiscal_quarter
// for May with start month 4 is ((5 - 4 + 12) % 12) // 3 + 1 = 1.
constexpr std::string_view CALENDAR_MODULE = R"zerith(// stdlib "calendar" — business-day and fiscal-period helpers beyond
// the calendar-quarter soquarter()/eoquarter() built into the engine.
// `d::WEEKDAY` is 0 = Monday .. 6 = Sunday.
//
// import "calendar"

fn is_weekend(d: date) -> boolean =
  or(d::WEEKDAY = 5, d::WEEKDAY = 6)

fn is_business_day(d: date) -> boolean =
  not(is_weekend(d))

// The next Mon-Fri date after `d` (never `d` itself, even if `d` is
// already a business day).
fn next_business_day(d: date) -> date =
  match d::WEEKDAY {
    4 => d + 3d,
    5 => d + 2d,
    _ => d + 1d,
  }

// The previous Mon-Fri date before `d`.
fn previous_business_day(d: date) -> date =
  match d::WEEKDAY {
    0 => d - 3d,
    6 => d - 2d,
    _ => d - 1d,
  }

// Which fiscal quarter (1-4) `d` falls in, for a fiscal year starting
// in `fiscal_year_start_month` (1-12; 1 == a calendar-year quarter).
fn fiscal_quarter(d: date, fiscal_year_start_month: int) -> int =
  ((d::MONTH - fiscal_year_start_month + 12) % 12) // 3 + 1
)zerith";

}  // namespace

// Names match exactly and must stay in step with BUILTIN_MODULE_NAMES, since module_docs looks up
// every listed name here.
std::optional<std::string_view> builtin_module_text(std::string_view name) {
    if (name == "math") return MATH_MODULE;
    if (name == "stats") return STATS_MODULE;
    if (name == "finance") return FINANCE_MODULE;
    if (name == "calendar") return CALENDAR_MODULE;
    return std::nullopt;
}

}  // namespace zerith
