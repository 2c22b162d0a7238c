// Calendar dates and date-times, their text forms under the runtime's date settings, and parsing.
//
// A Date is a day number (days since 0001-01-01 plus one), so 0 is the empty date, distinct from
// null (which is a Value of its own type). A DateTime is seconds since 0001-01-01 00:00:00 plus
// one day; 0 is the empty date-time. Both are proleptic Gregorian, years 1..9999.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

enum class DateFormat {
  American,
  Ansi,
  British,
  French,
  German,
  Italian,
  Japan,
  Taiwan,
  Usa,
  Mdy,
  Dmy,
  Ymd
};

struct DateSettings {
  DateFormat format = DateFormat::American;
  bool century = true;  // four-digit years in text forms
  int hours = 12;       // 12 (with AM/PM) or 24
  bool seconds = true;  // date-time text forms include seconds
  bool operator==(const DateSettings&) const = default;
};

// Parses a SET DATE keyword ("AMERICAN", "DMY", ...) without regard to case.
std::optional<DateFormat> parseDateFormat(std::string_view name);
const char* dateFormatName(DateFormat f);

struct CivilDate {
  int year = 0, month = 0, day = 0;
};

class Date {
 public:
  constexpr Date() = default;
  static constexpr Date fromDayNumber(int32_t n) { return Date(n); }
  // Invalid components give nullopt.
  static std::optional<Date> fromCivil(int year, int month, int day);
  static Date today();

  bool empty() const { return day_ == 0; }
  int32_t dayNumber() const { return day_; }
  CivilDate civil() const;  // all zero for the empty date
  int dayOfWeek() const;    // 1 = Sunday .. 7 = Saturday; 0 for the empty date
  int dayOfYear() const;
  Date addDays(int64_t days) const;  // empty stays empty
  Date addMonths(int months) const;  // end-of-month clamps, as GOMONTH

  // Text form under the settings: 12/22/2026; blanks and separators for the empty date.
  std::string text(const DateSettings& s) const;
  std::string dtos() const;  // "20261222", blanks for the empty date
  // Parses text in the settings' order ("12/22/2026", two-digit years pivot at 50), or the
  // strict "^2026-12-22" form. Blank text gives the empty date; malformed text gives nullopt.
  static std::optional<Date> parse(std::string_view text, const DateSettings& s);

  friend constexpr auto operator<=>(Date, Date) = default;

 private:
  constexpr explicit Date(int32_t n) : day_(n) {}
  int32_t day_ = 0;
};

class DateTime {
 public:
  constexpr DateTime() = default;
  static constexpr DateTime fromSeconds(int64_t s) { return DateTime(s); }
  static std::optional<DateTime> fromParts(int year, int month, int day, int hour, int minute,
                                           int second);
  static DateTime fromDate(Date d, int hour = 0, int minute = 0, int second = 0);
  static DateTime now();  // local time

  bool empty() const { return secs_ == 0; }
  int64_t seconds() const { return secs_; }
  Date date() const;
  int hour() const;
  int minute() const;
  int second() const;
  int secondsOfDay() const;
  DateTime addSeconds(int64_t s) const;  // empty stays empty

  // Text form: "12/22/2026 01:34:30 AM" by default.
  std::string text(const DateSettings& s) const;
  std::string timeText(const DateSettings& s) const;  // "01:34:30 AM"
  // "20261222013430" (TTOC(t, 1)).
  std::string compactText() const;
  // Date part as Date::parse, then an optional time "hh:mm[:ss] [AM|PM]".
  static std::optional<DateTime> parse(std::string_view text, const DateSettings& s);

  friend constexpr auto operator<=>(DateTime, DateTime) = default;

 private:
  constexpr explicit DateTime(int64_t s) : secs_(s) {}
  int64_t secs_ = 0;
};

const char* dayName(int dow);      // 1 = "Sunday"
const char* monthName(int month);  // 1 = "January"

}  // namespace host
