// Calendar arithmetic (days-from-civil after the well-known era algorithm) and text forms.
#include "host/core/date.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "host/core/text.h"

namespace host {
namespace {

// Converts between day counts and calendar dates, and reads and writes both as text. Each date
// built from parts goes through Date::fromCivil, which checks the ranges and shifts the 1970-based
// count to the class's own numbering. DateTime puts seconds on top of that day number and leaves
// calendar work to Date. Parsing splits text into digit runs, orders them by the settings' layout
// and hands them to the same checked constructors, so impossible dates come back as nullopt.
constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 for a proleptic Gregorian date.
int64_t daysFromCivil(int y, int m, int d) {
  // January and February count as months of the previous year, which puts the leap day at the very
  // end of a year.
  y -= m <= 2;
  // Integer division truncates toward zero, so negative years are shifted first to round down: -1
  // gives -400 / 400 = -1 instead of 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Months count from March as 0, and the formula gives the days before each: April is (153 + 2) /
  // 5 = 31, May is (306 + 2) / 5 = 61.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. For doe 1460, the leap day closing the fourth
  // year, this gives 1459 / 365 = 3, where a plain division would give 4.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverts the month formula of daysFromCivil: day 30 gives 152 / 153 = 0, March, and day 31
  // gives 157 / 153 = 1, April.
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = int(doy - (153 * mp + 2) / 5 + 1);
  const int m = int(mp < 10 ? mp + 3 : mp - 9);
  return {int(y + (m <= 2)), m, d};
}

// Day number 1 is 0001-01-01.
const int64_t kEpochOffset = -daysFromCivil(1, 1, 1) + 1;

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table unchecked.
int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

enum class Order { MDY, DMY, YMD };

struct Layout {
  Order order;
  char sep;
};

Layout layoutOf(DateFormat f) {
  switch (f) {
    case DateFormat::American:
      return {Order::MDY, '/'};
    case DateFormat::Ansi:
      return {Order::YMD, '.'};
    case DateFormat::British:
    case DateFormat::French:
      return {Order::DMY, '/'};
    case DateFormat::German:
      return {Order::DMY, '.'};
    case DateFormat::Italian:
      return {Order::DMY, '-'};
    case DateFormat::Japan:
    case DateFormat::Taiwan:
      return {Order::YMD, '/'};
    case DateFormat::Usa:
      return {Order::MDY, '-'};
    case DateFormat::Mdy:
      return {Order::MDY, '/'};
    case DateFormat::Dmy:
      return {Order::DMY, '/'};
    case DateFormat::Ymd:
      return {Order::YMD, '/'};
  }
  // Reached only when f holds a value outside the enumerators.
  return {Order::MDY, '/'};
}

struct FormatName {
  const char* name;
  DateFormat format;
};
const FormatName kFormatNames[] = {
    {"AMERICAN", DateFormat::American}, {"ANSI", DateFormat::Ansi},
    {"BRITISH", DateFormat::British},   {"FRENCH", DateFormat::French},
    {"GERMAN", DateFormat::German},     {"ITALIAN", DateFormat::Italian},
    {"JAPAN", DateFormat::Japan},       {"TAIWAN", DateFormat::Taiwan},
    {"USA", DateFormat::Usa},           {"MDY", DateFormat::Mdy},
    {"DMY", DateFormat::Dmy},           {"YMD", DateFormat::Ymd},
};

std::string twoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Splits text into runs of digits; anything else separates. Returns false on letters.
bool digitRuns(std::string_view text, std::vector<int>& out, std::vector<size_t>& widths) {
  size_t i = 0;
  while (i < text.size()) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      int n = 0;
      size_t start = i;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Six digits pass and a seventh fails, so n never exceeds 999999 and cannot overflow.
        if (i - start > 5) return false;
        n = n * 10 + (text[i] - '0');
        ++i;
      }
      out.push_back(n);
      // The width is kept because the number alone cannot tell "26" from "0026", which expandYear
      // treats differently.
      widths.push_back(i - start);
    } else if (std::isalpha(static_cast<unsigned char>(text[i]))) {
      return false;
    } else {
      ++i;
    }
  }
  return true;
}

// Years written with one or two digits pivot at 50: 49 becomes 2049 and 50 becomes 1950. Longer
// ones are taken as written, so "0026" is the year 26.
int expandYear(int y, size_t width) {
  if (width > 2) return y;
  return y < 50 ? 2000 + y : 1900 + y;
}

}  // namespace

std::optional<DateFormat> parseDateFormat(std::string_view name) {
  for (const auto& f : kFormatNames)
    if (iequals(name, f.name)) return f.format;
  return std::nullopt;
}

const char* dateFormatName(DateFormat f) {
  for (const auto& n : kFormatNames)
    if (n.format == f) return n.name;
  return "AMERICAN";
}

std::optional<Date> Date::fromCivil(int year, int month, int day) {
  // The month is tested before daysInMonth is called, which keeps its table index in range.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month))
    return std::nullopt;
  // The offset turns 1970-01-01, day 0 of daysFromCivil, into day number 719163.
  return Date(int32_t(daysFromCivil(year, month, day) + kEpochOffset));
}

Date Date::today() { return DateTime::now().date(); }

CivilDate Date::civil() const {
  if (empty()) return {};
  return civilFromDays(day_ - kEpochOffset);
}

// Day number 1 gives 1 % 7 + 1 = 2, Monday, and day number 7 wraps round to 1, Sunday.
int Date::dayOfWeek() const {
  if (empty()) return 0;
  // 0001-01-01 was a Monday.
  return int(day_ % 7) + 1;
}

int Date::dayOfYear() const {
  if (empty()) return 0;
  CivilDate c = civil();
  return int(day_ - fromCivil(c.year, 1, 1)->day_) + 1;
}

Date Date::addDays(int64_t days) const {
  if (empty()) return *this;
  return Date(int32_t(day_ + days));
}

Date Date::addMonths(int months) const {
  if (empty()) return *this;
  CivilDate c = civil();
  // Counting months from year 0 makes the carry plain: December 2026 plus one is 24312 + 11 + 1 =
  // 24324, which divides into year 2027 and month 1.
  int total = c.year * 12 + (c.month - 1) + months;
  int y = total / 12, m = total % 12 + 1;
  // Must come before daysInMonth, because a negative total also gives a month outside 1 to 12.
  if (y < 1 || y > 9999) return Date();
  // January 31 plus one month in 2026 becomes min(31, 28) = 28.
  int d = std::min(c.day, daysInMonth(y, m));
  return *fromCivil(y, m, d);
}

std::string Date::text(const DateSettings& s) const {
  Layout l = layoutOf(s.format);
  const int ywidth = s.century ? 4 : 2;
  if (empty()) {
    // Blanks take the place of the digits, so an empty date is as wide as a filled one: ten
    // characters with the century, eight without.
    std::string y(ywidth, ' '), two(2, ' ');
    switch (l.order) {
      case Order::YMD:
        return y + l.sep + two + l.sep + two;
      default:
        return two + l.sep + two + l.sep + y;
    }
  }
  CivilDate c = civil();
  char ybuf[8];
  std::snprintf(ybuf, sizeof ybuf, s.century ? "%04d" : "%02d", s.century ? c.year : c.year % 100);
  std::string y = ybuf, m = twoDigits(c.month), d = twoDigits(c.day);
  switch (l.order) {
    case Order::MDY:
      return m + l.sep + d + l.sep + y;
    case Order::DMY:
      return d + l.sep + m + l.sep + y;
    case Order::YMD:
      return y + l.sep + m + l.sep + d;
  }
  return {};
}

// Independent of the date settings; with the year first and fixed widths, these texts sort in date
// order.
std::string Date::dtos() const {
  if (empty()) return std::string(8, ' ');
  CivilDate c = civil();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.year, c.month, c.day);
  return buf;
}

std::optional<Date> Date::parse(std::string_view text, const DateSettings& s) {
  std::string_view t = trim(text);
  if (t.empty()) return Date();
  std::vector<int> n;
  std::vector<size_t> w;
  // The caret fixes the order to year, month, day whatever the settings say, and the year skips
  // the two-digit pivot: "^26-1-2" means the year 26.
  if (t.front() == '^') {
    if (!digitRuns(t.substr(1), n, w) || n.size() != 3) return std::nullopt;
    return fromCivil(n[0], n[1], n[2]);
  }
  if (!digitRuns(t, n, w)) return std::nullopt;
  if (n.empty()) return Date();  // only separators: the empty date's own text form
  // A date without its year, such as "12/22", is refused rather than completed from today's.
  if (n.size() != 3) return std::nullopt;
  switch (layoutOf(s.format).order) {
    case Order::MDY:
      return fromCivil(expandYear(n[2], w[2]), n[0], n[1]);
    case Order::DMY:
      return fromCivil(expandYear(n[2], w[2]), n[1], n[0]);
    case Order::YMD:
      return fromCivil(expandYear(n[0], w[0]), n[1], n[2]);
  }
  return std::nullopt;
}

std::optional<DateTime> DateTime::fromParts(int year, int month, int day, int hour, int minute,
                                            int second) {
  auto d = Date::fromCivil(year, month, day);
  if (!d || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  return fromDate(*d, hour, minute, second);
}

// Does not check the time parts; fromParts does that before calling. Midnight of day number 1 is
// 86400, so no time on a real day collides with the empty value 0.
DateTime DateTime::fromDate(Date d, int hour, int minute, int second) {
  if (d.empty()) return DateTime();
  return DateTime(int64_t(d.dayNumber()) * kSecondsPerDay + hour * 3600 + minute * 60 + second);
}

DateTime DateTime::now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_sec can be 60 in a leap second, which fromParts would refuse; the cap keeps the result safe
  // to dereference.
  return *fromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                    std::min(tm.tm_sec, 59));
}

Date DateTime::date() const {
  if (empty()) return Date();
  return Date::fromDayNumber(int32_t(secs_ / kSecondsPerDay));
}
int DateTime::secondsOfDay() const { return empty() ? 0 : int(secs_ % kSecondsPerDay); }
int DateTime::hour() const { return secondsOfDay() / 3600; }
// For 01:34:30 the day holds 5670 seconds, and 5670 / 60 = 94, which leaves 34 minutes after the
// full hour.
int DateTime::minute() const { return secondsOfDay() / 60 % 60; }
int DateTime::second() const { return secondsOfDay() % 60; }

DateTime DateTime::addSeconds(int64_t s) const {
  if (empty()) return *this;
  return DateTime(secs_ + s);
}

std::string DateTime::timeText(const DateSettings& s) const {
  if (empty()) {
    std::string t = s.seconds ? "  :  :  " : "  :  ";
    // The three extra blanks match the width of " AM".
    return s.hours == 12 ? t + "   " : t;
  }
  int h = hour();
  std::string suffix;
  if (s.hours == 12) {
    suffix = h < 12 ? " AM" : " PM";
    // Hour 0 shows as 12 AM, 12 as 12 PM and 13 as 1 PM.
    h = h % 12;
    if (h == 0) h = 12;
  }
  std::string out = twoDigits(h) + ":" + twoDigits(minute());
  if (s.seconds) out += ":" + twoDigits(second());
  return out + suffix;
}

std::string DateTime::text(const DateSettings& s) const {
  return date().text(s) + " " + timeText(s);
}

std::string DateTime::compactText() const {
  if (empty()) return std::string(14, ' ');
  return date().dtos() + twoDigits(hour()) + twoDigits(minute()) + twoDigits(second());
}

std::optional<DateTime> DateTime::parse(std::string_view text, const DateSettings& s) {
  std::string_view t = trim(text);
  if (t.empty()) return DateTime();
  // The date ends at the first blank (or 'T' of the strict form); the rest is the time.
  size_t cut = t.find_first_of(" T");
  std::string_view datePart = t.substr(0, cut);
  // Without a separator cut is npos, and cut + 1 would wrap to 0 and take the whole text as the
  // time, hence the test.
  std::string_view timePart = cut == std::string_view::npos ? "" : trim(t.substr(cut + 1));
  auto d = Date::parse(datePart, s);
  if (!d) return std::nullopt;
  // An empty date may carry blanks and separators, as its own text form does, but a time with
  // digits needs a real date.
  if (d->empty())
    return timePart.find_first_of("0123456789") == std::string_view::npos
               ? std::optional<DateTime>(DateTime())
               : std::nullopt;
  int h = 0, m = 0, sec = 0;
  if (!timePart.empty()) {
    std::string upperTime = upper(timePart);
    bool pm = upperTime.find("PM") != std::string::npos;
    bool am = upperTime.find("AM") != std::string::npos;
    std::string digits;
    // digitRuns fails on letters, so those of AM and PM are dropped first; others stay and make
    // the text malformed. This also accepts "1:30PM" without a blank.
    for (char c : upperTime)
      if (c != 'A' && c != 'P' && c != 'M') digits += c;
    std::vector<int> n;
    std::vector<size_t> w;
    if (!digitRuns(digits, n, w) || n.empty() || n.size() > 3) return std::nullopt;
    h = n[0];
    m = n.size() > 1 ? n[1] : 0;
    sec = n.size() > 2 ? n[2] : 0;
    if (am || pm) {
      if (h < 1 || h > 12) return std::nullopt;
      // 1 PM becomes 13, while 12 PM stays 12 and 12 AM becomes 0.
      if (pm && h != 12) h += 12;
      if (am && h == 12) h = 0;
    }
  }
  CivilDate c = d->civil();
  // Without AM or PM the hour is still unchecked here, and fromParts turns 25:00 into nullopt.
  return fromParts(c.year, c.month, c.day, h, m, sec);
}

const char* dayName(int dow) {
  static const char* kNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
  // Values out of range give an empty text, which covers the 0 that dayOfWeek returns for an empty
  // date.
  return dow >= 1 && dow <= 7 ? kNames[dow - 1] : "";
}

const char* monthName(int month) {
  static const char* kNames[] = {"January",   "February", "March",    "April",
                                 "May",       "June",     "July",     "August",
                                 "September", "October",  "November", "December"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

}  // namespace host
