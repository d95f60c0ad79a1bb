// Jalali calendar arithmetic. Integer division truncates toward zero here as in the page's `~~`.
#include "util/jalali.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace varqesh {

namespace {

constexpr std::array<int, 20> kBreaks = {-61,  9,    38,   199,  426,  686,  756,  818,  1111, 1181,
                                         1210, 1635, 2060, 2097, 2192, 2262, 2324, 2394, 2456, 3178};

struct JalaliYear {
  int leap;   // 0 in a leap year
  int gy;     // the Gregorian year in which the Jalali year starts
  int march;  // the day of March on which it starts
};

// `jy` must be supported.
JalaliYear jal_cal(int jy) {
  const int gy = jy + 621;
  int leap_j = -14;
  int jp = kBreaks[0];
  int jump = 0;
  for (size_t i = 1; i < kBreaks.size(); ++i) {
    const int jm = kBreaks[i];
    jump = jm - jp;
    if (jy < jm) break;
    leap_j = leap_j + jump / 33 * 8 + jump % 33 / 4;
    jp = jm;
  }
  int n = jy - jp;
  leap_j = leap_j + n / 33 * 8 + (n % 33 + 3) / 4;
  if (jump % 33 == 4 && jump - n == 4) leap_j += 1;
  const int leap_g = gy / 4 - (gy / 100 + 1) * 3 / 4 - 150;
  const int march = 20 + leap_j - leap_g;
  if (jump - n < 6) n = n - jump + (jump + 4) / 33 * 33;
  int leap = ((n + 1) % 33 - 1) % 4;
  if (leap == -1) leap = 4;
  return JalaliYear{leap, gy, march};
}

// Gregorian day <-> Julian day number.
long g2d(int gy, int gm, int gd) {
  long d = (static_cast<long>(gy) + (gm - 8) / 6 + 100100) * 1461 / 4 + (153 * ((gm + 9) % 12) + 2) / 5 + gd - 34840408;
  d = d - (static_cast<long>(gy) + 100100 + (gm - 8) / 6) / 100 * 3 / 4 + 752;
  return d;
}

CivilDay d2g(long jdn) {
  long j = 4 * jdn + 139361631;
  j = j + (4 * jdn + 183187720) / 146097 * 3 / 4 * 4 - 3908;
  const long i = j % 1461 / 4 * 5 + 308;
  const int day = static_cast<int>(i % 153 / 5 + 1);
  const int month = static_cast<int>(i / 153 % 12 + 1);
  const int year = static_cast<int>(j / 1461 - 100100 + (8 - month) / 6);
  return CivilDay{year, month, day};
}

long j2d(const CivilDay& j) {
  const JalaliYear r = jal_cal(j.year);
  return g2d(r.gy, 3, r.march) + (j.month - 1) * 31 - j.month / 7 * (j.month - 7) + j.day - 1;
}

CivilDay d2j(long jdn) {
  const int gy = d2g(jdn).year;
  int jy = gy - 621;
  const JalaliYear r = jal_cal(jy);
  long k = jdn - g2d(gy, 3, r.march);
  if (k >= 0) {
    if (k <= 185) return CivilDay{jy, static_cast<int>(1 + k / 31), static_cast<int>(k % 31 + 1)};
    k -= 186;
  } else {
    jy -= 1;
    k += 179;
    if (r.leap == 1) k += 1;
  }
  return CivilDay{jy, static_cast<int>(7 + k / 30), static_cast<int>(k % 30 + 1)};
}

int jalali_month_length(int jy, int jm) {
  if (jm <= 6) return 31;
  if (jm <= 11) return 30;
  return is_jalali_leap_year(jy) ? 30 : 29;
}

int gregorian_month_length(int gy, int gm) {
  if (gm == 2) return (gy % 4 == 0 && gy % 100 != 0) || gy % 400 == 0 ? 29 : 28;
  return gm == 4 || gm == 6 || gm == 9 || gm == 11 ? 30 : 31;
}

// The value of a Latin (0-9) or Persian (U+06F0-06F9) digit at `text[i]`, advancing `i`; -1 for
// anything else.
int digit_at(std::string_view text, size_t& i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c >= '0' && c <= '9') {
    ++i;
    return c - '0';
  }
  // U+06F0..U+06F9 is DB B0..DB B9.
  if (c == 0xDB && i + 1 < text.size()) {
    const auto d = static_cast<unsigned char>(text[i + 1]);
    if (d >= 0xB0 && d <= 0xB9) {
      i += 2;
      return d - 0xB0;
    }
  }
  return -1;
}

// A number of `min`..`max` digits from `i`, advancing `i` past them; -1 when there are too few
// or too many.
int number_at(std::string_view text, size_t& i, int min_digits, int max_digits, bool persian_too) {
  int value = 0;
  int count = 0;
  while (i < text.size()) {
    size_t next = i;
    const int d = digit_at(text, next);
    if (d < 0 || (!persian_too && next - i != 1)) break;
    if (++count > max_digits) return -1;
    value = value * 10 + d;
    i = next;
  }
  return count >= min_digits ? value : -1;
}

std::string two_digit_text(const char* format, const CivilDay& d) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, format, d.year, d.month, d.day);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

bool is_supported_jalali_year(int jy) { return jy >= kBreaks.front() && jy < kBreaks.back(); }

bool is_jalali_leap_year(int jy) { return is_supported_jalali_year(jy) && jal_cal(jy).leap == 0; }

bool is_valid_jalali(const CivilDay& j) {
  return is_supported_jalali_year(j.year) && j.month >= 1 && j.month <= 12 && j.day >= 1 &&
         j.day <= jalali_month_length(j.year, j.month);
}

bool is_valid_gregorian(const CivilDay& g) {
  return g.month >= 1 && g.month <= 12 && g.day >= 1 && g.day <= gregorian_month_length(g.year, g.month);
}

CivilDay jalali_to_gregorian(const CivilDay& j) { return d2g(j2d(j)); }

CivilDay gregorian_to_jalali(const CivilDay& g) { return d2j(g2d(g.year, g.month, g.day)); }

std::optional<CivilDay> parse_iso_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  size_t i = 0;
  CivilDay d;
  d.year = number_at(text, i, 4, 4, false);
  if (d.year < 0 || i != 4) return std::nullopt;
  i = 5;
  d.month = number_at(text, i, 2, 2, false);
  if (d.month < 0 || i != 7) return std::nullopt;
  i = 8;
  d.day = number_at(text, i, 2, 2, false);
  if (d.day < 0 || i != 10) return std::nullopt;
  if (!is_valid_gregorian(d)) return std::nullopt;
  return d;
}

std::optional<CivilDay> record_day(std::string_view stored) {
  if (stored.size() >= 10 && stored[4] == '-') {
    if (stored.size() > 10 && stored[10] != 'T' && stored[10] != ' ') return std::nullopt;
    return parse_iso_day(stored.substr(0, 10));
  }
  size_t i = 0;
  CivilDay d;
  d.year = number_at(stored, i, 4, 4, true);
  if (d.year < 0 || i >= stored.size() || stored[i] != '/') return std::nullopt;
  ++i;
  d.month = number_at(stored, i, 1, 2, true);
  if (d.month < 0 || i >= stored.size() || stored[i] != '/') return std::nullopt;
  ++i;
  d.day = number_at(stored, i, 1, 2, true);
  if (d.day < 0 || i != stored.size()) return std::nullopt;
  if (d.year < 1700) {
    if (!is_valid_jalali(d)) return std::nullopt;
    return jalali_to_gregorian(d);
  }
  if (d.year > 2200 || !is_valid_gregorian(d)) return std::nullopt;
  return d;
}

bool DayRun::empty() const {
  auto key = [](const CivilDay& d) { return (static_cast<long>(d.year) * 13 + d.month) * 32 + d.day; };
  return key(last) < key(first);
}

std::optional<DayRun> jalali_days_starting_with(std::string_view key) {
  // The place of every character of "YYYY/MM/DD": a digit, or the slash.
  static constexpr std::string_view kShape = "0000/00/00";
  if (key.size() < 4 || key.size() > kShape.size()) return std::nullopt;
  for (size_t i = 0; i < key.size(); ++i) {
    const bool fits = kShape[i] == '0' ? key[i] >= '0' && key[i] <= '9' : key[i] == kShape[i];
    if (!fits) return std::nullopt;
  }
  const auto digits = [&](size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) value = value * 10 + (key[i] - '0');
    return value;
  };
  const int year = digits(0, 4);
  // Beyond the table's years the conversion is mere arithmetic, and a day there may come out with
  // this year's number: a year at either end of the table is left to the day-by-day comparison.
  if (!is_supported_jalali_year(year - 1) || !is_supported_jalali_year(year + 1)) return std::nullopt;
  static constexpr DayRun kNone{{0, 1, 2}, {0, 1, 1}};
  // The months and days the key leaves open; a given first digit narrows them to its ten.
  auto narrow = [&](size_t at, int& low, int& high) {
    if (key.size() <= at) return;
    const int tens = key[at] - '0';
    if (key.size() == at + 1) {
      low = std::max(low, tens * 10);
      high = std::min(high, tens * 10 + 9);
    } else {
      low = std::max(low, digits(at, 2));
      high = std::min(high, digits(at, 2));
    }
  };
  int first_month = 1, last_month = 12;
  narrow(5, first_month, last_month);
  if (first_month > last_month) return kNone;
  // Days are typed only after a whole month.
  int first_day = 1, last_day = jalali_month_length(year, last_month);
  narrow(8, first_day, last_day);
  if (first_day > last_day) return kNone;
  return DayRun{jalali_to_gregorian({year, first_month, first_day}), jalali_to_gregorian({year, last_month, last_day})};
}

std::string iso_day_text(const CivilDay& g) { return two_digit_text("%04d-%02d-%02d", g); }

std::string jalali_day_text(const CivilDay& g) { return two_digit_text("%04d/%02d/%02d", gregorian_to_jalali(g)); }

}  // namespace varqesh
