// Host values: construction, text forms, conversions and comparison.
#include "host/core/value.h"

#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/core/array.h"
#include "host/core/object.h"
#include "host/core/runtime.h"
#include "host/core/text.h"

namespace host {

// Makes, reads, converts, prints and compares the runtime's tagged values. The type tag says which
// union member is alive, so it is tested or asserted before storage is read. Conversions return
// nullopt when a value has no such reading and lean on the rounding, formatting and parsing
// helpers at the end. Both comparisons settle nulls first, then texts, and share one routine for
// the remaining types. Date text and date parsing follow the current runtime's settings, or the
// defaults when no runtime is current.
std::optional<Type> typeFromCode(char code) {
  switch (asciiUpper(code)) {
    case 'C':
      return Type::Character;
    case 'M':
      return Type::Memo;
    case 'N':
      return Type::Numeric;
    case 'F':
      return Type::Float;
    case 'B':
      return Type::Double;
    case 'Y':
      return Type::Currency;
    case 'I':
      return Type::Integer;
    case 'L':
      return Type::Logical;
    case 'D':
      return Type::Date;
    case 'T':
      return Type::DateTime;
    case 'O':
      return Type::Object;
    case 'X':
      return Type::Null;
    case 'U':
      return Type::Undefined;
    case 'A':
      return Type::Array;
  }
  return std::nullopt;
}

// A null Ref becomes a Null value, so a value tagged Object made here has a target. The reference
// added is the one destroy() releases.
Value::Value(Ref<host::Object> o) : type_(Type::Object) {
  u_.ref = o.get();
  if (!u_.ref) {
    type_ = Type::Null;
    return;
  }
  u_.ref->addRef();
}

// A null array is a caller's mistake, not a Null value. With asserts off it stays tagged Array
// with no reference, which copyFrom() and destroy() allow for.
Value::Value(Ref<host::Array> a) : type_(Type::Array) {
  assert(a && "an array value needs an array");
  u_.ref = a.get();
  if (u_.ref) u_.ref->addRef();
}

// Character and Memo share the string member, so changing the tag is enough. The same holds for
// Numeric, Float and Double below, whose decimals the constructor has already clamped to 0..18.
Value Value::memo(std::string s) {
  Value v(std::move(s));
  v.type_ = Type::Memo;
  return v;
}

Value Value::floatNumber(double d, int decimals) {
  Value v(d, decimals);
  v.type_ = Type::Float;
  return v;
}

Value Value::doubleNumber(double d, int decimals) {
  Value v(d, decimals);
  v.type_ = Type::Double;
  return v;
}

Value Value::integer(int32_t i) {
  Value v(Type::Integer);
  v.u_.i32 = i;
  return v;
}

// Units are 1/10000, so 12.5 is held as 125000.
Value Value::currencyUnits(int64_t units) {
  Value v(Type::Currency);
  v.u_.i64 = units;
  v.decimals_ = kCurrencyDecimals;
  return v;
}

Value Value::currency(double amount) {
  // Out-of-range amounts saturate; callers that must refuse them check currencyFits() first.
  double units = roundHalfAway(amount * 10000.0, 0);
  // Both tests are negated so that NaN, which fails every ordering comparison, is caught here
  // instead of reaching the cast. The limits lie just inside the int64_t range, because casting a
  // double outside it is undefined.
  if (!(units > -9.2233720368547e18)) return currencyUnits(INT64_MIN);
  if (!(units < 9.2233720368547e18)) return currencyUnits(INT64_MAX);
  return currencyUnits(int64_t(units));
}

// INT64_MAX units are 922337203685477.5807; the limit is that amount without its fraction. NaN and
// infinities do not fit.
bool Value::currencyFits(double amount) {
  return std::isfinite(amount) && std::fabs(amount) <= 922337203685477.0;
}

// Callers must test the type first: under NDEBUG the assert is gone, and this would read a union
// member that is not alive.
const std::string& Value::str() const {
  assert(isText() && "str() of a value that is not text");
  return u_.s;
}
std::string& Value::str() {
  assert(isText() && "str() of a value that is not text");
  return u_.s;
}
bool Value::logical() const {
  assert(isLogical() && "logical() of a value that is not logical");
  return u_.b;
}
host::Date Value::date() const {
  assert(isDate() && "date() of a value that is not a date");
  return u_.date;
}
host::DateTime Value::dateTime() const {
  assert(isDateTime() && "dateTime() of a value that is not a date-time");
  return u_.dt;
}
int64_t Value::currencyUnits() const {
  assert(type_ == Type::Currency && "currencyUnits() of a value that is not currency");
  return u_.i64;
}
// Does not assert, unlike the accessors above: another type gives a null Ref, which the caller
// must test before use.
Ref<host::Object> Value::object() const {
  if (type_ != Type::Object) return {};
  return Ref<host::Object>(static_cast<host::Object*>(u_.ref));
}
Ref<host::Array> Value::array() const {
  if (type_ != Type::Array) return {};
  return Ref<host::Array>(static_cast<host::Array*>(u_.ref));
}

// Currency and Integer come back unchanged, since their decimals are fixed by type.
Value Value::withDecimals(int decimals) const {
  Value v = *this;
  if (type_ == Type::Numeric || type_ == Type::Float || type_ == Type::Double)
    v.decimals_ = clampDecimals(decimals);
  return v;
}

std::string Value::text() const {
  if (Runtime* rt = Runtime::current()) return text(rt->settings().date);
  return text(DateSettings{});
}

// Rounding affects only the text: 2.675 with 2 decimals prints as 2.68 while number() still
// returns 2.675.
std::string Value::text(const DateSettings& dates) const {
  switch (type_) {
    case Type::Character:
    case Type::Memo:
      return u_.s;
    case Type::Numeric:
    case Type::Float:
    case Type::Double:
      return formatNumber(u_.d, decimals_);
    case Type::Currency:
      return formatNumber(number(), kCurrencyDecimals);
    case Type::Integer:
      return std::to_string(u_.i32);
    case Type::Logical:
      return u_.b ? ".T." : ".F.";
    case Type::Date:
      return u_.date.text(dates);
    case Type::DateTime:
      return u_.dt.text(dates);
    case Type::Object:
      return "(Object)";
    case Type::Null:
      return ".NULL.";
    case Type::Undefined:
      return "";
    case Type::Array:
      return "(Array)";
  }
  return {};
}

// A text always gives a number, because parseNumber() answers 0 when it finds no digits; nullopt
// is left for types that are neither number nor text.
std::optional<double> Value::toNumber() const {
  if (isNumber()) return number();
  if (isText()) return parseNumber(str());
  return std::nullopt;
}

// Texts match in any case with outer blanks ignored. A blank text is false, while an unknown word
// gives nullopt, not false.
std::optional<bool> Value::toLogical() const {
  if (isLogical()) return logical();
  if (isNumber()) return number() != 0;
  if (isText()) {
    std::string t = upper(trim(str()));
    if (t == ".T." || t == "T" || t == ".Y." || t == "Y" || t == "TRUE") return true;
    if (t == ".F." || t == "F" || t == ".N." || t == "N" || t == "FALSE" || t.empty()) return false;
  }
  return std::nullopt;
}

namespace {
const DateSettings& currentDateSettings() {
  // Static because a reference to it is returned and must outlive the call.
  static const DateSettings kDefaults;
  if (Runtime* rt = Runtime::current()) return rt->settings().date;
  return kDefaults;
}
}  // namespace

// A date-time loses its time of day here.
std::optional<host::Date> Value::toDate() const {
  if (isDate()) return date();
  if (isDateTime()) return dateTime().date();
  if (isText()) return host::Date::parse(str(), currentDateSettings());
  return std::nullopt;
}

std::optional<host::DateTime> Value::toDateTime() const {
  if (isDateTime()) return dateTime();
  if (isDate()) return host::DateTime::fromDate(date());
  if (isText()) return host::DateTime::parse(str(), currentDateSettings());
  return std::nullopt;
}

// Stricter than the toX() readers: a text does not become a number, nor a number a logical. The
// same-type and null tests come first, so the cases below see only real changes of type.
std::optional<Value> Value::convertTo(Type t) const {
  if (t == type_) return *this;
  if (isNull()) return *this;  // null fits every type; callers decide about nullability
  switch (t) {
    case Type::Character:
    case Type::Memo: {
      if (isObject() || isArray()) return std::nullopt;
      // Dates are written under the current date settings, so the resulting text depends on the
      // runtime.
      Value v(text());
      if (t == Type::Memo) v.type_ = Type::Memo;
      return v;
    }
    case Type::Numeric:
    case Type::Float:
    case Type::Double: {
      if (!isNumber()) return std::nullopt;
      // Decimals carry over, so a currency value arrives with 4.
      Value v(number(), type_ == Type::Integer ? 0 : decimals());
      v.type_ = t;
      return v;
    }
    case Type::Currency:
      // The range is tested first because currency() would saturate instead of refusing.
      if (!isNumber() || !currencyFits(number())) return std::nullopt;
      return currency(number());
    case Type::Integer: {
      if (!isNumber()) return std::nullopt;
      double d = roundHalfAway(number(), 0);
      // Tested after rounding: 2147483647.4 becomes 2147483647 and passes, 2147483647.5 rounds up
      // and is refused.
      if (d < INT32_MIN || d > INT32_MAX) return std::nullopt;
      return integer(int32_t(d));
    }
    case Type::Logical:
      if (!isLogical()) return std::nullopt;
      return *this;
    case Type::Date:
      if (isDateTime()) return Value(dateTime().date());
      if (isText()) {
        auto d = toDate();
        if (d) return Value(*d);
      }
      return std::nullopt;
    case Type::DateTime:
      if (isDate()) return Value(host::DateTime::fromDate(date()));
      if (isText()) {
        auto d = toDateTime();
        if (d) return Value(*d);
      }
      return std::nullopt;
    // Object, Array, Null and Undefined cannot be converted to.
    default:
      return std::nullopt;
  }
}

bool Value::isEmpty() const {
  switch (type_) {
    case Type::Character:
    case Type::Memo:
      // A text of length zero skips the loop and counts as empty.
      for (char c : str())
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
      return true;
    case Type::Numeric:
    case Type::Float:
    case Type::Double:
    case Type::Currency:
    case Type::Integer:
      return number() == 0;
    case Type::Logical:
      return !logical();
    case Type::Date:
      return date().empty();
    case Type::DateTime:
      return dateTime().empty();
    case Type::Object:
      return false;
    case Type::Null:
      return false;
    case Type::Undefined:
      return true;
    case Type::Array:
      return false;
  }
  return true;
}

namespace {

// Accepts any negative or positive int, not just -1 and 1, as std::string::compare may return
// either.
Order orderOf(int c) { return c < 0 ? Order::Less : (c > 0 ? Order::Greater : Order::Equal); }

// Byte comparison with the shorter text padded with blanks.
int compareBlankPadded(std::string_view a, std::string_view b) {
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, so bytes from 0x80 up sort after ASCII. Padding also means "a" followed by a tab
    // sorts below "a", since a tab is less than a blank.
    unsigned char ca = i < a.size() ? a[i] : ' ';
    unsigned char cb = i < b.size() ? b[i] : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

template <class T>
int threeWay(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

Order compareNonText(const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) {
    // Two currency values compare as integers, which stays exact where a double would run out of
    // digits.
    if (a.type() == Type::Currency && b.type() == Type::Currency)
      return orderOf(threeWay(a.currencyUnits(), b.currencyUnits()));
    return orderOf(threeWay(a.number(), b.number()));
  }
  if (a.isDate() && b.isDate()) return orderOf(threeWay(a.date(), b.date()));
  // The date counts as midnight. Both optionals hold a value, because toDateTime() always succeeds
  // for these two types.
  if ((a.isDate() || a.isDateTime()) && (b.isDate() || b.isDateTime()))
    return orderOf(threeWay(a.toDateTime()->seconds(), b.toDateTime()->seconds()));
  if (a.isLogical() && b.isLogical()) return orderOf(int(a.logical()) - int(b.logical()));
  // Different objects give Greater whichever side they are on. That means only "not equal" and
  // cannot serve as a sort order.
  if (a.isObject() && b.isObject()) return a.object() == b.object() ? Order::Equal : Order::Greater;
  return Order::Mismatch;
}

}  // namespace

Order compare(const Value& a, const Value& b, bool exact) {
  // Comes before any type test, so null against anything gives Null, never Mismatch.
  if (a.isNull() || b.isNull()) return Order::Null;
  if (a.isText() && b.isText()) {
    std::string_view l = a.str(), r = b.str();
    // Only the left text is cut. "Smith" against "Smithson" stays whole, and its blank padding
    // meets 's', giving Less.
    if (!exact && l.size() > r.size()) l = l.substr(0, r.size());
    return orderOf(compareBlankPadded(l, r));
  }
  return compareNonText(a, b);
}

// Differs from compare() only for texts: nothing is cut or padded, so trailing blanks count and
// "abc  " is Greater than "abc".
Order compareExactly(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return Order::Null;
  if (a.isText() && b.isText()) return orderOf(a.str().compare(b.str()));
  return compareNonText(a, b);
}

double roundHalfAway(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  // Negative decimals make p a fraction: 1234 at -2 scales to 12.34, rounds to 12 and returns as
  // 1200.
  double p = std::pow(10.0, decimals);
  double scaled = value * p;
  // Nudge by a few ulps so that 2.675 (stored as 2.67499999...) rounds as written.
  scaled += std::copysign(std::fabs(scaled) * 4e-16, scaled);
  double r = std::round(scaled);
  return r / p;
}

std::string formatNumber(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  double r = roundHalfAway(value, decimals);
  // -0.004 at 2 decimals rounds to -0.0, which equals 0 and is replaced by a positive zero.
  if (r == 0) r = 0;  // no "-0"
  char buf[64];
  // Keeps the fixed form within the buffer: at most 18 integer digits, 18 decimals, a sign and a
  // point. Larger numbers use an exponent, with 2 decimals if none were asked for, so 1e20 prints
  // as 1.00E+20.
  if (std::fabs(r) >= 1e18) {
    std::snprintf(buf, sizeof buf, "%.*E", decimals > 0 ? decimals : 2, r);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  return buf;
}

double parseNumber(std::string_view text, int* decimals) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++intDigits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++fracDigits;
  }
  // Also covers a lone sign or point.
  if (intDigits + fracDigits == 0) {
    if (decimals) *decimals = 0;
    return 0;
  }
  size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    // The exponent counts only if a digit follows; otherwise end stays before the 'e' and "2ex"
    // reads as 2.
    if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      end = j;
    }
  }
  // Counts the digits written after the point, whatever the exponent: "-3.125e2" is -312.5 with 3
  // decimals.
  if (decimals) *decimals = int(fracDigits);
  // strtod() gets only the scanned part, so forms it knows but this scan does not, such as hex or
  // "inf", cannot get through. The copy supplies the terminating zero a string_view may lack.
  return std::strtod(std::string(text.substr(start, end - start)).c_str(), nullptr);
}

}  // namespace host
