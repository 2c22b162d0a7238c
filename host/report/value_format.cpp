// Number and date formats of report fields.
#include "host/report/value_format.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "host/core/date.h"

namespace host::report {
namespace {

// A "%" before a letter makes a date format; a "%" elsewhere is the percent sign of a number.
bool isDateFormat(std::string_view f) {
  // Stopping one short of the end keeps f[i + 1] in range. "0.0%" ends in its "%" and "0 % net"
  // has a space after it, so both count as number formats, while "%d.%m" is a date format.
  for (size_t i = 0; i + 1 < f.size(); ++i)
    if (f[i] == '%' && std::isalpha((unsigned char)f[i + 1])) return true;
  return false;
}

// A number format split once by parseNumberPattern and then read by formatNumber. "Total #,##0.00"
// gives prefix "Total ", grouping on, minIntDigits 1 and both decimal counts 2; "#.0#" gives
// minDecimals 1 and maxDecimals 2. minDecimals does not exceed maxDecimals, since each '0' after
// the point raises both.
struct NumberPattern {
  std::string prefix, suffix;
  bool grouping = false;
  int minIntDigits = 0;
  int minDecimals = 0, maxDecimals = 0;
  bool percent = false;
};

// Splits "prefix core suffix" where the core is the run of # 0 , . characters.
std::optional<NumberPattern> parseNumberPattern(std::string_view f, std::string* why) {
  // The core starts at a '#' or '0', not at a comma or point, so punctuation in a prefix such as
  // "approx. 0" stays literal text.
  size_t begin = f.find_first_of("#0");
  if (begin == std::string_view::npos) {
    if (why) *why = "a number format needs at least one '#' or '0'";
    return std::nullopt;
  }
  size_t end = begin;
  while (end < f.size() && std::string_view("#0,.").find(f[end]) != std::string_view::npos) ++end;
  // A point just before the core (".00") belongs to it.
  if (begin > 0 && f[begin - 1] == '.') --begin;
  NumberPattern p;
  p.prefix = std::string(f.substr(0, begin));
  p.suffix = std::string(f.substr(end));
  std::string_view core = f.substr(begin, end - begin);
  size_t point = core.find('.');
  if (point != std::string_view::npos && core.find('.', point + 1) != std::string_view::npos) {
    if (why) *why = "a number format has at most one decimal point";
    return std::nullopt;
  }
  // Without a point, substr(0, npos) takes the whole core, so "000" is all integer part and has no
  // decimals.
  std::string_view intPart = core.substr(0, point);
  std::string_view decPart = point == std::string_view::npos ? "" : core.substr(point + 1);
  if (decPart.find(',') != std::string_view::npos) {
    if (why) *why = "no grouping comma after the decimal point";
    return std::nullopt;
  }
  for (char c : intPart) {
    if (c == ',') p.grouping = true;
    if (c == '0') ++p.minIntDigits;
  }
  // Optional '#' places must come last, because formatNumber drops zeros only from the right end:
  // "0.0#" is accepted, "0.#0" is refused.
  bool sawHash = false;
  for (char c : decPart) {
    if (c == '0') {
      if (sawHash) {
        if (why) *why = "a '0' cannot follow a '#' after the decimal point";
        return std::nullopt;
      }
      ++p.minDecimals;
    } else {
      sawHash = true;
    }
    ++p.maxDecimals;
  }
  p.percent = p.suffix.find('%') != std::string::npos || p.prefix.find('%') != std::string::npos;
  return p;
}

// Works on the absolute value as text and puts the sign back at the end. The order matters: scale,
// round, trim decimals, pad, group. With "#,##0.0#", 1234.5 becomes "1234.50", then "1234.5", then
// "1,234.5".
std::string formatNumber(double v, const NumberPattern& p) {
  if (p.percent) v *= 100;
  bool negative = v < 0;
  // The host:: qualifier is needed, as this function hides the one that takes a decimal count.
  std::string digits = host::formatNumber(std::fabs(v), p.maxDecimals);
  size_t point = digits.find('.');
  std::string intDigits = digits.substr(0, point);
  std::string decDigits = point == std::string::npos ? "" : digits.substr(point + 1);
  while (int(decDigits.size()) > p.minDecimals && decDigits.back() == '0') decDigits.pop_back();
  // Without a '0' before the point the lone zero is dropped: 0.5 prints as ".5" with "#.##" but as
  // "0.5" with "0.##".
  if (intDigits == "0" && p.minIntDigits == 0 && !decDigits.empty()) intDigits.clear();
  while (int(intDigits.size()) < p.minIntDigits) intDigits.insert(intDigits.begin(), '0');
  // A comma goes in wherever a multiple of three digits remains: "1234567" gets one at i = 1 and i
  // = 4. Padding zeros are already there and are grouped too, so 7 in "0,000" gives "0,007".
  if (p.grouping) {
    std::string grouped;
    int n = int(intDigits.size());
    for (int i = 0; i < n; ++i) {
      if (i > 0 && (n - i) % 3 == 0) grouped += ',';
      grouped += intDigits[i];
    }
    intDigits = grouped;
  }
  std::string out = intDigits;
  if (!decDigits.empty()) out += "." + decDigits;
  if (out.empty()) out = "0";
  // A negative value that rounds to zero loses its sign: -0.001 with "0.00" prints "0.00".
  // Otherwise the minus stands before the prefix, as in "-$ 5" for "$ #,##0".
  bool allZero = out.find_first_not_of("0.,") == std::string::npos;
  return (negative && !allZero ? "-" : "") + p.prefix + out + p.suffix;
}

std::string twoDigits(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

// Copies literal characters and expands each directive. hasTime is false for a plain date and
// affects only %H, which then prints "00".
std::string formatDate(host::DateTime t, bool hasTime, std::string_view f) {
  if (t.empty()) return "";
  host::CivilDate c = t.date().civil();
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%' || i + 1 == f.size()) {
      out += f[i];
      continue;
    }
    char k = f[++i];
    // Twelve-hour clock: hours 0 and 12 both give 12, and 13 gives 1.
    int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    switch (k) {
      case 'Y':
        out += std::to_string(c.year);
        break;
      case 'y':
        out += twoDigits(c.year % 100);
        break;
      case 'm':
        out += twoDigits(c.month);
        break;
      case 'd':
        out += twoDigits(c.day);
        break;
      case 'e':
        out += std::to_string(c.day);
        break;
      case 'B':
        out += host::monthName(c.month);
        break;
      case 'b':
        out += std::string(host::monthName(c.month)).substr(0, 3);
        break;
      case 'A':
        out += host::dayName(t.date().dayOfWeek());
        break;
      case 'a':
        out += std::string(host::dayName(t.date().dayOfWeek())).substr(0, 3);
        break;
      case 'H':
        out += hasTime ? twoDigits(t.hour()) : "00";
        break;
      case 'I':
        out += twoDigits(hour12);
        break;
      case 'M':
        out += twoDigits(t.minute());
        break;
      case 'S':
        out += twoDigits(t.second());
        break;
      case 'p':
        out += t.hour() < 12 ? "AM" : "PM";
        break;
      case '%':
        out += '%';
        break;
      // An unknown directive is printed as written; checkFormat is what reports it.
      default:
        out += '%';
        out += k;
        break;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> checkFormat(std::string_view format) {
  if (format.empty()) return std::nullopt;
  if (isDateFormat(format)) {
    for (size_t i = 0; i < format.size(); ++i) {
      // "%%" is stepped over as a pair, so its second "%" does not start a directive. The letters
      // accepted below must match the cases in formatDate, or a valid format is refused or an
      // unknown one printed raw.
      if (format[i] != '%') continue;
      if (i + 1 < format.size() && format[i + 1] == '%') {
        ++i;
        continue;
      }
      if (i + 1 == format.size() ||
          std::string_view("YymdeBbAaHIMSp").find(format[i + 1]) == std::string_view::npos)
        return "unknown date format directive in '" + std::string(format) + "'";
      ++i;
    }
    return std::nullopt;
  }
  std::string why;
  if (!parseNumberPattern(format, &why)) return why;
  return std::nullopt;
}

// Each mismatch falls through to value.text(): a number with a date format, a date with a number
// format, or a number pattern that does not parse. No error is raised here; checkFormat gives the
// reason.
std::string formatValue(const host::Value& value, std::string_view format) {
  if (!format.empty()) {
    if (isDateFormat(format)) {
      if (value.isDate()) return formatDate(host::DateTime::fromDate(value.date()), false, format);
      if (value.isDateTime()) return formatDate(value.dateTime(), true, format);
    } else if (value.isNumber()) {
      if (auto p = parseNumberPattern(format, nullptr)) return formatNumber(value.number(), *p);
    }
  }
  return value.text();
}

}  // namespace host::report
