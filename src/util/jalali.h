// Jalali (Solar Hijri) calendar arithmetic, the same as the page's (ui/src/kit/jalali.ts):
// conversion through the Julian day number with the 33-year break table, so the leap years of the
// present era (1399, 1403, 1408, ...) come out right. Pure integer work, no locale and no time zone.
// Also the day a record's stored date text stands for, as the cashflow lists filter and search it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varqesh {

struct CivilDay {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;
  friend bool operator==(const CivilDay&, const CivilDay&) = default;
};

// Jalali years the break table covers: -61 up to 3177.
bool is_supported_jalali_year(int jy);
bool is_jalali_leap_year(int jy);  // false outside the supported years
bool is_valid_jalali(const CivilDay& j);
bool is_valid_gregorian(const CivilDay& g);

// Both take a valid day (see the checks above); outside them the result means nothing.
CivilDay jalali_to_gregorian(const CivilDay& j);
CivilDay gregorian_to_jalali(const CivilDay& g);

// "YYYY-MM-DD" with four, two and two Latin digits forming a valid Gregorian day, and nothing else.
std::optional<CivilDay> parse_iso_day(std::string_view text);

// The Gregorian day of a stored record date:
//   "YYYY-MM-DD", optionally followed by a time ("T..." or " ..."): that day;
//   "Y/M/D" with a four-digit year and a month and day of one or two digits, in Latin or Persian
//   digits: a year below 1700 is Jalali (converted), 1700-2200 Gregorian, any other year no day.
// A day that does not exist in its calendar, and any other text, gives no day.
std::optional<CivilDay> record_day(std::string_view stored);

// A run of consecutive Gregorian days, `first` to `last`; empty when `last` comes before `first`.
struct DayRun {
  CivilDay first, last;
  bool empty() const;
};

// The days whose Jalali text (jalali_day_text) holds `key`, for a key that such a text can hold only
// at its start: the four digits of a year, the years on either side of it supported too, followed by
// nothing or by the start of "/MM/DD" ("1403", "1403/", "1403/0", "1403/05", "1403/05/1",
// "1403/05/09"). Those days are always one run, empty when no day has that text ("1403/13",
// "1404/12/30"). No answer for any other key: its days are found only by writing each day's text.
std::optional<DayRun> jalali_days_starting_with(std::string_view key);

// "YYYY-MM-DD" (Gregorian) and "YYYY/MM/DD" (Jalali, of the same day), zero-padded Latin digits.
std::string iso_day_text(const CivilDay& g);
std::string jalali_day_text(const CivilDay& g);

}  // namespace varqesh
