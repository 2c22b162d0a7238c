// Calendar arithmetic and parsing in the current format.
#include "host/core/date.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Checks the date classes at the points where calendar rules and text forms change: month ends,
// leap centuries, the two-digit year pivot, and midnight and noon on a 12-hour clock. Most cases
// build or parse a value and compare its text, so they exercise both directions at once.
TEST(DateTest, CivilRoundTripAndWeekday) {
  Date d = *Date::fromCivil(2026, 12, 22);
  EXPECT_EQ(d.civil().year, 2026);
  EXPECT_EQ(d.civil().month, 12);
  EXPECT_EQ(d.civil().day, 22);
  EXPECT_EQ(d.dayOfWeek(), 3);  // Tuesday
  EXPECT_STREQ(dayName(d.dayOfWeek()), "Tuesday");
  // The year 2000 is divisible by 400 and has a leap day; 1900, divisible only by 100, has none.
  EXPECT_EQ(Date::fromCivil(2000, 3, 1)->addDays(-1).civil().day, 29);
  EXPECT_EQ(Date::fromCivil(1900, 3, 1)->addDays(-1).civil().day, 28);
  EXPECT_FALSE(Date::fromCivil(2026, 2, 29));
  EXPECT_EQ(Date::fromCivil(2026, 1, 31)->addMonths(1).dtos(), "20260228");
  EXPECT_EQ(Date::fromCivil(2026, 12, 31)->dayOfYear(), 365);
  EXPECT_TRUE(Date().addDays(5).empty());
}

TEST(DateTest, ParseInTheCurrentFormat) {
  DateSettings american;
  DateSettings british;
  british.format = DateFormat::British;
  EXPECT_EQ(Date::parse("12/22/2026", american)->dtos(), "20261222");
  EXPECT_EQ(Date::parse("22/12/2026", british)->dtos(), "20261222");
  // This line and the next lie on either side of the pivot: 26 falls below 50, 87 above it.
  EXPECT_EQ(Date::parse("1/2/26", american)->dtos(), "20260102");
  EXPECT_EQ(Date::parse("1/2/87", american)->dtos(), "19870102");
  EXPECT_EQ(Date::parse("^2026-12-22", british)->dtos(), "20261222");
  EXPECT_TRUE(Date::parse("", american)->empty());
  EXPECT_TRUE(Date::parse("  /  /    ", american)->empty());
  // American order reads 22 as the month, so the text fails instead of being swapped.
  EXPECT_FALSE(Date::parse("22/12/2026", american));
  EXPECT_FALSE(Date::parse("Dec 22", american));
}

TEST(DateTimeTest, TextAndParse) {
  DateSettings s;
  DateTime t = *DateTime::fromParts(2026, 12, 22, 0, 0, 5);
  EXPECT_EQ(t.text(s), "12/22/2026 12:00:05 AM");
  EXPECT_EQ(t.compactText(), "20261222000005");
  EXPECT_EQ(DateTime::parse("12/22/2026 01:34:30 PM", s)->text(s), "12/22/2026 01:34:30 PM");
  EXPECT_EQ(DateTime::parse("12/22/2026 13:34", s)->hour(), 13);
  EXPECT_EQ(DateTime::parse("12/22/2026 12:10 AM", s)->hour(), 0);
  EXPECT_FALSE(DateTime::parse("12/22/2026 13:00 PM", s));
  // A full day of seconds moves the date by exactly one.
  EXPECT_EQ(t.addSeconds(86400).date().dtos(), "20261223");
  EXPECT_EQ(DateTime::parse("^2026-12-22 14:05:00", s)->text(s), "12/22/2026 02:05:00 PM");
  s.seconds = false;
  s.hours = 24;
  EXPECT_EQ(t.text(s), "12/22/2026 00:00");
}

}  // namespace
}  // namespace host
