// Value model: text forms, conversions and comparison under the exact setting.
#include "host/core/value.h"

#include <gtest/gtest.h>

#include "host/core/array.h"
#include "host/core/object.h"
#include "host/core/runtime.h"

namespace host {
namespace {

// Checks how values print, convert, compare and count as empty, and how arrays keep their elements
// and are shared. Tables drive the number texts and the text comparisons; the other tests assert
// case by case. Tests that print or parse dates first make a Runtime current through a
// RuntimeScope, since the date settings come from there.
TEST(ValueText, NumbersKeepTheirDecimals) {
  struct Case {
    Value value;
    const char* text;
  };
  // The rounding rows matter most: -0.004 must lose its sign, 2.675 must round as written although
  // its stored double is slightly lower, and -2.5 must go away from zero to -3.
  const Case cases[] = {
      {Value(5), "5"},
      {Value(1.5, 2), "1.50"},
      {Value(3.0, 2), "3.00"},
      {Value(-0.004, 2), "0.00"},
      {Value(2.675, 2), "2.68"},
      {Value(-2.5, 0), "-3"},
      {Value(1234567.891, 3), "1234567.891"},
      {Value(0.1 + 0.2, 1), "0.3"},
      {Value::integer(-42), "-42"},
      {Value::currency(12.5), "12.5000"},
      {Value::doubleNumber(1.0 / 3.0, 4), "0.3333"},
      {Value(true), ".T."},
      {Value(false), ".F."},
      {Value::null(), ".NULL."},
      {Value("text"), "text"},
  };
  // The expected text is streamed to identify the failing row, as all rows share this line.
  for (const auto& c : cases) EXPECT_EQ(c.value.text(), c.text) << c.text;
}

TEST(ValueText, DatesFollowTheRuntimeSettings) {
  Date d = *Date::fromCivil(2026, 12, 22);
  DateTime t = *DateTime::fromParts(2026, 12, 22, 1, 34, 30);
  DateTime pm = *DateTime::fromParts(2026, 12, 22, 13, 5, 0);
  Runtime rt;
  // Declared after rt, so it is destroyed first and never outlasts the runtime it refers to.
  RuntimeScope scope(rt);
  EXPECT_EQ(Value(d).text(), "12/22/2026");
  EXPECT_EQ(Value(t).text(), "12/22/2026 01:34:30 AM");
  EXPECT_EQ(Value(pm).text(), "12/22/2026 01:05:00 PM");
  // An empty date keeps its separators, with blanks in place of the digits.
  EXPECT_EQ(Value(Date()).text(), "  /  /    ");

  // The same values are printed again after each change, which shows that settings are read when
  // text() runs, not when the value is made.
  rt.settings().date.format = DateFormat::German;
  rt.settings().date.hours = 24;
  EXPECT_EQ(Value(d).text(), "22.12.2026");
  EXPECT_EQ(Value(pm).text(), "22.12.2026 13:05:00");
  rt.settings().date.century = false;
  EXPECT_EQ(Value(d).text(), "22.12.26");
  rt.settings().date.format = DateFormat::Ansi;
  rt.settings().date.century = true;
  EXPECT_EQ(Value(d).text(), "2026.12.22");
  // The year comes first in this format, so the four blanks do too.
  EXPECT_EQ(Value(Date()).text(), "    .  .  ");
}

TEST(ValueCompare, ExactOffComparesAsFarAsTheRightText) {
  struct Case {
    const char* left;
    const char* right;
    Order exactOff;
    Order exactOn;
  };
  // With exact off, an empty right text cuts the left one to nothing, hence Equal; with exact on,
  // 'a' meets a padding blank and is Greater. "B" is Less than "Bob" in both modes because a blank
  // sorts before 'o'.
  const Case cases[] = {
      {"Smithson", "Smith", Order::Equal, Order::Greater},
      {"Smith", "Smithson", Order::Less, Order::Less},
      {"anything", "", Order::Equal, Order::Greater},
      {"", "", Order::Equal, Order::Equal},
      {"abc  ", "abc", Order::Equal, Order::Equal},  // trailing blanks ignored when exact
      {"abc", "abc  ", Order::Equal, Order::Equal},
      {"abd", "abc", Order::Greater, Order::Greater},
      {"B", "Bob", Order::Less, Order::Less},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare(Value(c.left), Value(c.right), false), c.exactOff)
        << c.left << "|" << c.right;
    EXPECT_EQ(compare(Value(c.left), Value(c.right), true), c.exactOn) << c.left << "|" << c.right;
  }
  // The pair that compare() calls Equal in both modes differs here, since nothing is padded.
  EXPECT_EQ(compareExactly(Value("abc  "), Value("abc")), Order::Greater);
  EXPECT_EQ(compareExactly(Value("Smithson"), Value("Smith")), Order::Greater);
  EXPECT_EQ(compareExactly(Value("x"), Value("x")), Order::Equal);
}

TEST(ValueCompare, MixedKindsAndNull) {
  EXPECT_EQ(compare(Value(2), Value::integer(2), false), Order::Equal);
  // 15000 units are read as 1.5 before comparing with the plain number.
  EXPECT_EQ(compare(Value::currency(1.5), Value(1.5, 1), false), Order::Equal);
  // Comparison does not convert between number and text.
  EXPECT_EQ(compare(Value(1), Value("1"), false), Order::Mismatch);
  EXPECT_EQ(compare(Value(1), Value::null(), false), Order::Null);
  Date d = *Date::fromCivil(2026, 1, 1);
  EXPECT_EQ(compare(Value(d), Value(DateTime::fromDate(d)), false), Order::Equal);
  // The date stands for midnight, one second earlier.
  EXPECT_EQ(compare(Value(d), Value(DateTime::fromDate(d, 0, 0, 1)), false), Order::Less);
  EXPECT_EQ(compare(Value(false), Value(true), false), Order::Less);
  Ref<Object> o = make<Empty>();
  EXPECT_EQ(compare(Value(o), Value(o), false), Order::Equal);
  // Two separate objects are unequal even though both are freshly made and alike.
  EXPECT_EQ(compare(Value(o), Value(Ref<Object>(make<Empty>())), false), Order::Greater);
}

TEST(ValueConvert, BetweenTypes) {
  Runtime rt;
  RuntimeScope scope(rt);
  // The leading blank is skipped and reading stops at 'a'.
  EXPECT_EQ(Value(" 12.50abc").toNumber().value(), 12.5);
  int decimals = 0;
  EXPECT_EQ(parseNumber("-3.125e2", &decimals), -312.5);
  EXPECT_EQ(decimals, 3);
  EXPECT_EQ(parseNumber("abc"), 0);

  EXPECT_EQ(Value(42).convertTo(Type::Character)->str(), "42");
  EXPECT_EQ(Value(2.5, 1).convertTo(Type::Integer)->text(), "3");
  EXPECT_EQ(Value(7).convertTo(Type::Currency)->currencyUnits(), 70000);
  // convertTo() refuses an amount out of range, while currency() called directly saturates, as the
  // INT64_MAX check below shows.
  EXPECT_FALSE(Value(8.87e19, 0).convertTo(Type::Currency).has_value())
      << "beyond the currency range";
  EXPECT_EQ(Value::currency(1e300).currencyUnits(), INT64_MAX);
  EXPECT_EQ(Value("12/22/2026").convertTo(Type::Date)->date(), *Date::fromCivil(2026, 12, 22));
  EXPECT_FALSE(Value("13/45/2026").convertTo(Type::Date).has_value());
  EXPECT_FALSE(Value("abc").convertTo(Type::Numeric).has_value());
  // convertTo() is stricter than toLogical(), which would read 1 as true.
  EXPECT_FALSE(Value(1).convertTo(Type::Logical).has_value());
  EXPECT_EQ(Value(*Date::fromCivil(2026, 12, 22)).convertTo(Type::DateTime)->text(),
            "12/22/2026 12:00:00 AM");
  EXPECT_TRUE(Value::null().convertTo(Type::Numeric)->isNull());
  EXPECT_EQ(Value("x").convertTo(Type::Memo)->type(), Type::Memo);
}

TEST(ValueEmpty, AsTheLanguageMeansIt) {
  EXPECT_TRUE(Value("  ").isEmpty());
  EXPECT_TRUE(Value(0).isEmpty());
  EXPECT_TRUE(Value(false).isEmpty());
  EXPECT_TRUE(Value(Date()).isEmpty());
  // Null is not empty, so callers must test for it separately.
  EXPECT_FALSE(Value::null().isEmpty());
  EXPECT_FALSE(Value("a").isEmpty());
}

TEST(ArrayTest, RedimensionKeepsLinearOrder) {
  Ref<Array> a = make<Array>(2, 3);
  for (size_t i = 1; i <= 6; ++i) *a->at(i) = Value(int(i));
  // Elements lie row by row and indexes start at 1: in a 2 by 3 array, (2, 1) is element 1 * 3 + 1
  // = 4. After the change to 3 by 2 it is element 1 * 2 + 1 = 3.
  EXPECT_EQ(a->at(2, 1)->text(), "4");
  EXPECT_EQ(a->at(3, 1), nullptr);
  EXPECT_EQ(a->at(0), nullptr);
  ASSERT_TRUE(a->dimension(3, 2));
  EXPECT_EQ(a->at(2, 1)->text(), "3");
  EXPECT_FALSE(a->dimension(0));
  EXPECT_FALSE(a->dimension(Array::kMaxElements + 1));
  // The refused sizes left the array as it was.
  EXPECT_EQ(a->size(), 6u);
  Value v(a);
  // Copies the reference, not the elements, so a write through copy shows up in v.
  Value copy = v;
  *copy.array()->at(1) = Value("shared");
  EXPECT_EQ(v.array()->at(1)->str(), "shared");
}

}  // namespace
}  // namespace host
