// The renderers' text helpers against the host's own forms: numbers as formatNumber writes
// them, dates as Date::text writes them under every date setting, padding and proper case.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "host/core/date.h"
#include "host/core/value.h"
#include "render/date_text.h"
#include "render/render_text.h"

namespace render {
namespace {

// Checks the renderers' faster text routines by comparing them with the host's own formatting, and
// the padding, caption and fixed-width helpers against literal results. Number checks combine
// chosen edge values with a large pseudo-random sweep. Date checks walk nested loops of settings,
// build one DateText per combination and run it over a fixed set of dates or times. The expected
// text in those comparisons comes from the host, so a change there must be matched in the helpers.
TEST(RenderText, NumbersMatchTheHostFormIncludingRoundingAndSigns) {
  // The cases fall on both sides of the short path's limits. 9.99e14 with 0 decimals stays below
  // 10^15, while 1e14 with 2 decimals scales to 1e16 and goes to the general routine, as do 12
  // decimals and NAN.
  struct Case {
    double value;
    int decimals;
  } cases[] = {{2.675, 2},  {-2.675, 2}, {-0.004, 2},  {0.5, 0},  {-0.5, 0},  {1.5, 2},
               {123456, 0}, {1e14, 2},   {9.99e14, 0}, {1e15, 0}, {1e20, 2},  {-7.25, 1},
               {0.0, 4},    {1.005, 2},  {3.75, 2},    {12.5, 9}, {12.5, 12}, {NAN, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(plainNumber(c.value, c.decimals), host::formatNumber(c.value, c.decimals))
        << c.value << " with " << c.decimals << " decimals";

  // The fixed seed repeats the same sequence on each run of a build, so a mismatch can be
  // reproduced.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> spread(-1e7, 1e7);
  for (int i = 0; i < 200000; ++i) {
    // Values are cut to thousandths and then shifted by multiples of 0.0005, which puts many of
    // them on or next to a rounding tie. At i = 3 the shift is 0.0015 and decimals is 3, so the
    // fourth decimal is a 5.
    const double v = std::round(spread(random) * 1000) / 1000 + (i % 7) * 0.0005;
    const int decimals = i % 6;
    // ASSERT stops at the first mismatch instead of reporting up to 200000 of them.
    ASSERT_EQ(plainNumber(v, decimals), host::formatNumber(v, decimals)) << v << " / " << decimals;
  }
}

TEST(RenderText, FixedNumbersAlignRightAndOverflowInFull) {
  EXPECT_EQ(fixedNumber(3.75, 9, 2), "     3.75");
  EXPECT_EQ(fixedNumber(123456, 4, 0), "123456") << "too wide: written in full, never hidden";
  EXPECT_EQ(fixedNumber(-1.5, 6, 1), "  -1.5");
}

TEST(RenderText, PaddingAndProperCase) {
  // Five blanks are left over: 5 / 2 puts two on the left and the remaining three on the right.
  EXPECT_EQ(padCentre("n/a", 8), "  n/a   ");
  EXPECT_EQ(padCentre("NAME", 3), "NAM");
  EXPECT_EQ(padLeft("Pk", 4), "  Pk");
  EXPECT_EQ(padRight("Smith", 3), "Smi");
  EXPECT_EQ(properCase("FIRST_NAME"), "First_name");
  EXPECT_EQ(captionOf("FIRST_NAME"), "First Name");
  EXPECT_EQ(captionOf("mEMBER  key"), "Member  Key");
}

TEST(RenderText, DateTextMatchesEveryDateSetting) {
  using F = host::DateFormat;
  const F formats[] = {F::American, F::Ansi,   F::British, F::French, F::German, F::Italian,
                       F::Japan,    F::Taiwan, F::Usa,     F::Mdy,    F::Dmy,    F::Ymd};
  // Years 1 and 9999 test the padding and width of the year; the last entry is a
  // default-constructed date.
  const host::Date dates[] = {*host::Date::fromCivil(2026, 12, 22), *host::Date::fromCivil(1, 1, 1),
                              *host::Date::fromCivil(9999, 12, 31),
                              *host::Date::fromCivil(1999, 7, 4), host::Date()};
  for (F format : formats)
    for (bool century : {true, false}) {
      host::DateSettings settings;
      settings.format = format;
      settings.century = century;
      const DateText text(settings);
      for (host::Date d : dates) {
        // The leading x shows that append adds to the string rather than replacing it.
        std::string out = "x";
        text.append(out, d);
        EXPECT_EQ(out, "x" + d.text(settings)) << host::dateFormatName(format) << " " << century;
      }
    }
}

TEST(RenderText, DateTimeTextMatchesEveryTimeSetting) {
  using F = host::DateFormat;
  // Midnight, noon, 11:30 and 13:00 cover the places where a 12-hour clock changes its hour or its
  // half of the day.
  const host::DateTime times[] = {*host::DateTime::fromParts(2026, 12, 22, 0, 0, 0),
                                  *host::DateTime::fromParts(2026, 12, 22, 12, 5, 9),
                                  *host::DateTime::fromParts(1999, 7, 4, 23, 59, 58),
                                  *host::DateTime::fromParts(1, 1, 1, 11, 30, 1),
                                  *host::DateTime::fromParts(9999, 12, 31, 13, 0, 0),
                                  host::DateTime()};
  for (F format : {F::American, F::Ansi, F::German, F::Japan})
    for (int hours : {12, 24})
      for (bool seconds : {true, false})
        for (bool century : {true, false}) {
          host::DateSettings settings;
          settings.format = format;
          settings.hours = hours;
          settings.seconds = seconds;
          settings.century = century;
          const DateText text(settings);
          for (host::DateTime t : times) {
            std::string out = "x";
            text.append(out, t);
            EXPECT_EQ(out, "x" + t.text(settings))
                << host::dateFormatName(format) << " " << hours << " " << seconds << " " << century;
            // The thread's shared one follows each change of the settings.
            std::string shared;
            DateText::forSettings(settings).append(shared, t);
            EXPECT_EQ(shared, t.text(settings));
          }
        }
}

}  // namespace
}  // namespace render
