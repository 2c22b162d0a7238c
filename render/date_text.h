// DateText: the text form of dates and date-times under the runtime's date settings, made once per
// rendering from a sample date and then filled in per value without formatting calls.
#pragma once

#include <string>

#include "host/core/date.h"

namespace render {

class DateText {
 public:
  explicit DateText(const host::DateSettings& settings);
  // The thread's DateText for settings, learnt again only when the settings change: a table
  // page would otherwise format two sample dates for every rendering.
  static const DateText& forSettings(const host::DateSettings& settings);
  // Appends d as Date::text(settings) writes it.
  void append(std::string& out, host::Date d) const;
  // Appends t as DateTime::text(settings) writes it.
  void append(std::string& out, host::DateTime t) const;

 private:
  // The sample's text with the positions of its year, month and day digits; empty when the
  // form could not be learnt, and Date::text then writes every value.
  host::DateSettings settings_;
  std::string pattern_;
  size_t year_ = std::string::npos, month_ = std::string::npos, day_ = std::string::npos;
  int yearDigits_ = 4;
};

}  // namespace render
