// DateText: date text forms learnt from a sample and checked against a second date.
#include "render/date_text.h"

namespace render {
namespace {

// Writes dates by copying a learnt pattern and overwriting its digits. The constructor formats 3
// February 2001, finds where year, month and day stand, and keeps that text only if filling it for
// a second date matches Date::text; otherwise the pattern is empty and append falls back to
// Date::text. The date-time append writes its date part through the date append and then adds the
// time.
void put(std::string& s, size_t at, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i, value /= 10) s[at + size_t(i)] = char('0' + value % 10);
}

}  // namespace

DateText::DateText(const host::DateSettings& settings) : settings_(settings) {
  const std::string sample = host::Date::fromCivil(2001, 2, 3)->text(settings);
  year_ = sample.find("2001");
  if (year_ == std::string::npos) {
    // No four-digit year was found, so two digits are tried: a sample of 02/03/01 gives month 0,
    // day 3 and year 6.
    year_ = sample.find("01");
    yearDigits_ = 2;
  }
  month_ = sample.find("02");
  day_ = sample.find("03");
  if (year_ == std::string::npos || month_ == std::string::npos || day_ == std::string::npos)
    return;
  pattern_ = sample;
  // The learnt form must reproduce a date whose digits differ everywhere.
  const host::Date check = *host::Date::fromCivil(1998, 12, 27);
  std::string probe;
  append(probe, check);
  if (probe != check.text(settings)) pattern_.clear();
}

const DateText& DateText::forSettings(const host::DateSettings& settings) {
  thread_local DateText last{host::DateSettings{}};
  // Overwrites the thread's one object, so a reference returned earlier on this thread takes on
  // the new settings too.
  if (last.settings_ != settings) last = DateText(settings);
  return last;
}

void DateText::append(std::string& out, host::Date d) const {
  if (pattern_.empty() || d.empty()) {
    out += d.text(settings_);
    return;
  }
  const host::CivilDate c = d.civil();
  const size_t at = out.size();
  out += pattern_;
  put(out, at + year_, yearDigits_ == 4 ? c.year : c.year % 100, yearDigits_);
  put(out, at + month_, c.month, 2);
  put(out, at + day_, c.day, 2);
}

void DateText::append(std::string& out, host::DateTime t) const {
  if (t.empty()) {
    out += t.text(settings_);
    return;
  }
  append(out, t.date());
  int h = t.hour();
  const bool twelve = settings_.hours == 12;
  const bool pm = h >= 12;
  // Hours 0 and 12 both leave remainder 0 and show as 12, while 13 shows as 01. pm is taken
  // beforehand because h changes here.
  if (twelve && (h %= 12) == 0) h = 12;
  const size_t at = out.size();
  out += settings_.seconds ? " 00:00:00" : " 00:00";
  put(out, at + 1, h, 2);
  put(out, at + 4, t.minute(), 2);
  if (settings_.seconds) put(out, at + 7, t.second(), 2);
  if (twelve) out += pm ? " PM" : " AM";
}

}  // namespace render
