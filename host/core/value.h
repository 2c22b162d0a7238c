// host::Value: the dynamically typed value of the host runtime, with one-letter type codes.
//
// Text is a byte string (LEN counts bytes; UTF-8 passes through). Numeric values remember the
// decimals they were written or computed with, which drives their default text form. Dates and
// date-times have an empty value that is distinct from null. Objects and arrays are held by
// reference: copying a Value shares them.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/date.h"
#include "host/core/ref.h"

namespace host {

class Object;
class Array;

enum class Type : char {
  Character = 'C',
  Memo = 'M',
  Numeric = 'N',
  Float = 'F',
  Double = 'B',
  Currency = 'Y',
  Integer = 'I',
  Logical = 'L',
  Date = 'D',
  DateTime = 'T',
  Object = 'O',
  Null = 'X',
  Undefined = 'U',  // answers of type inquiries only; never stored in a table
  Array = 'A',      // a variable that holds an array
};

inline char typeCode(Type t) { return static_cast<char>(t); }
// The Type of a one-letter code (either case); nullopt for an unknown letter.
std::optional<Type> typeFromCode(char code);

// Decimals used when a currency value is shown.
constexpr int kCurrencyDecimals = 4;

class Value {
 public:
  // A fresh variable is logical false, as in the language.
  Value() : type_(Type::Logical) { u_.b = false; }
  Value(bool b) : type_(Type::Logical) { u_.b = b; }
  Value(int i) : type_(Type::Numeric), decimals_(0) { u_.d = double(i); }
  Value(int64_t i) : type_(Type::Numeric), decimals_(0) { u_.d = double(i); }
  Value(double d, int decimals) : type_(Type::Numeric), decimals_(clampDecimals(decimals)) {
    u_.d = d;
  }
  Value(std::string s) : type_(Type::Character) { new (&u_.s) std::string(std::move(s)); }
  Value(std::string_view s) : type_(Type::Character) { new (&u_.s) std::string(s); }
  Value(const char* s) : type_(Type::Character) { new (&u_.s) std::string(s); }
  Value(host::Date d) : type_(Type::Date) { u_.date = d; }
  Value(host::DateTime t) : type_(Type::DateTime) { u_.dt = t; }
  Value(Ref<host::Object> o);
  Value(Ref<host::Array> a);

  Value(const Value& o) : type_(o.type_), decimals_(o.decimals_) { copyFrom(o); }
  Value(Value&& o) noexcept : type_(o.type_), decimals_(o.decimals_) { moveFrom(o); }
  ~Value() { destroy(); }
  // Assignments between values of trivially stored kinds (numbers, logicals, dates) are inline;
  // the rest is out of line so that the common case stays small enough to inline.
  Value& operator=(const Value& o) {
    if (storageOf(type_) == Storage::Trivial && storageOf(o.type_) == Storage::Trivial) {
      type_ = o.type_;
      decimals_ = o.decimals_;
      u_.i64 = o.u_.i64;
      return *this;
    }
    return copyAssign(o);
  }
  Value& operator=(Value&& o) noexcept {
    if (storageOf(type_) == Storage::Trivial && storageOf(o.type_) == Storage::Trivial) {
      type_ = o.type_;
      decimals_ = o.decimals_;
      u_.i64 = o.u_.i64;
      return *this;
    }
    return moveAssign(std::move(o));
  }

  static Value null() { return Value(Type::Null); }
  static Value undefined() { return Value(Type::Undefined); }
  static Value memo(std::string s);
  static Value number(double d, int decimals) { return Value(d, decimals); }
  static Value floatNumber(double d, int decimals);
  static Value doubleNumber(double d, int decimals = 0);
  static Value integer(int32_t i);
  // Currency from units of 1/10000.
  static Value currencyUnits(int64_t units);
  static Value currency(double amount);  // saturates outside the currency range
  static bool currencyFits(double amount);

  Type type() const { return type_; }
  char code() const { return typeCode(type_); }
  bool isNull() const { return type_ == Type::Null; }
  bool isUndefined() const { return type_ == Type::Undefined; }
  bool isText() const { return type_ == Type::Character || type_ == Type::Memo; }
  bool isNumber() const {  // N F B Y I
    switch (type_) {
      case Type::Numeric:
      case Type::Float:
      case Type::Double:
      case Type::Currency:
      case Type::Integer:
        return true;
      default:
        return false;
    }
  }
  bool isLogical() const { return type_ == Type::Logical; }
  bool isDate() const { return type_ == Type::Date; }
  bool isDateTime() const { return type_ == Type::DateTime; }
  bool isObject() const { return type_ == Type::Object; }
  bool isArray() const { return type_ == Type::Array; }

  // Raw access; each requires the matching type (checked by assert).
  const std::string& str() const;
  std::string& str();
  bool logical() const;
  host::Date date() const;
  host::DateTime dateTime() const;
  int64_t currencyUnits() const;
  Ref<host::Object> object() const;  // null Ref unless an object
  Ref<host::Array> array() const;    // null Ref unless an array

  // Numeric view of any number type (currency in whole units); 0 for other types. Inline: the
  // interpreter's arithmetic runs through these.
  double number() const {
    if (type_ == Type::Numeric) return u_.d;  // the usual kind, without the switch
    switch (type_) {
      case Type::Numeric:
      case Type::Float:
      case Type::Double:
        return u_.d;
      case Type::Currency:
        return double(u_.i64) / 10000.0;
      case Type::Integer:
        return u_.i32;
      default:
        return 0;
    }
  }
  // Decimals of a number: its own for N/F/B, 4 for currency, 0 for integer.
  int decimals() const {
    switch (type_) {
      case Type::Numeric:
      case Type::Float:
      case Type::Double:
        return decimals_;
      case Type::Currency:
        return kCurrencyDecimals;
      default:
        return 0;
    }
  }
  Value withDecimals(int decimals) const;

  // The default text form: numbers with their decimals and no padding, dates and date-times
  // under the current runtime's date settings, .T./.F., .NULL., "(Object)" for objects.
  std::string text() const;
  std::string text(const DateSettings& dates) const;

  // Conversions in the language's sense; nullopt when the value has no such reading.
  std::optional<double> toNumber() const;    // numbers; texts as VAL reads them
  std::optional<bool> toLogical() const;     // logicals; numbers (non-zero is true)
  std::optional<host::Date> toDate() const;  // dates, date-times, texts in the date format
  std::optional<host::DateTime> toDateTime() const;
  // The value converted to type t (a field's type, a native argument's type), or nullopt.
  std::optional<Value> convertTo(Type t) const;

  // Is the value "empty" as EMPTY() means it: blank text, zero, .F., empty date, null is not.
  bool isEmpty() const;

 private:
  [[gnu::noinline]] Value& copyAssign(const Value& o) {
    if (this == &o) return *this;
    // Through a copy: o may live inside something that only this value keeps alive.
    Value copy(o);
    return moveAssign(std::move(copy));
  }
  [[gnu::noinline]] Value& moveAssign(Value&& o) noexcept {
    if (this == &o) return *this;
    // o's content is taken before this value's is released: o may live inside it.
    const Type t = o.type_;
    const uint8_t decimals = o.decimals_;
    switch (storageOf(t)) {
      case Storage::Text: {
        std::string text(std::move(o.u_.s));
        destroy();
        new (&u_.s) std::string(std::move(text));
        break;
      }
      case Storage::Reference: {
        RefCounted* ref = o.u_.ref;
        o.type_ = Type::Logical;
        o.u_.b = false;
        destroy();
        u_.ref = ref;
        break;
      }
      case Storage::Trivial: {
        const int64_t bits = o.u_.i64;
        destroy();
        u_.i64 = bits;
        break;
      }
    }
    type_ = t;
    decimals_ = decimals;
    return *this;
  }

  // How a type is stored: the union member that is alive for it.
  enum class Storage : uint8_t { Trivial, Text, Reference };
  explicit Value(Type t) : type_(t) { u_.i64 = 0; }
  static uint8_t clampDecimals(int d) { return uint8_t(d < 0 ? 0 : (d > 18 ? 18 : d)); }

  static Storage storageOf(Type t) {
    switch (t) {
      case Type::Character:
      case Type::Memo:
        return Storage::Text;
      case Type::Object:
      case Type::Array:
        return Storage::Reference;
      default:
        return Storage::Trivial;
    }
  }
  void destroy() noexcept {
    switch (storageOf(type_)) {
      case Storage::Text:
        u_.s.~basic_string();
        break;
      case Storage::Reference:
        if (u_.ref) u_.ref->release();
        break;
      case Storage::Trivial:
        break;
    }
  }
  void copyFrom(const Value& o) {
    switch (storageOf(o.type_)) {
      case Storage::Text:
        new (&u_.s) std::string(o.u_.s);
        break;
      case Storage::Reference:
        u_.ref = o.u_.ref;
        if (u_.ref) u_.ref->addRef();
        break;
      case Storage::Trivial:
        u_.i64 = o.u_.i64;
        break;
    }
  }
  // Leaves o a valid value (an empty text, or .F. where it held a reference).
  void moveFrom(Value& o) noexcept {
    switch (storageOf(o.type_)) {
      case Storage::Text:
        new (&u_.s) std::string(std::move(o.u_.s));
        break;
      case Storage::Reference:
        u_.ref = o.u_.ref;
        o.type_ = Type::Logical;
        o.u_.b = false;
        break;
      case Storage::Trivial:
        u_.i64 = o.u_.i64;
        break;
    }
  }

  Type type_;
  uint8_t decimals_ = 0;
  // A hand-made tagged union: copies of the common kinds (numbers, logicals, dates) are a copy
  // of eight bytes, with no visit. type_ says which member is alive: s for C M; d for N F B;
  // i64 for Y (1/10000 units); i32 for I; b for L; date; dt; ref (one reference held) for O A;
  // none for X U.
  union Data {
    Data() : i64(0) {}
    ~Data() {}
    double d;
    int64_t i64;
    int32_t i32;
    bool b;
    host::Date date;
    host::DateTime dt;
    RefCounted* ref;
    std::string s;
  } u_;
};

// Ordering of two values, or why there is none.
enum class Order { Less, Equal, Greater, Null, Mismatch };

// Compares as the language's relational operators do. Texts: with exact off, the left text is
// cut to the right one's length first ("Smithson" = "Smith"; anything = ""); both modes pad the
// shorter text with blanks. Numbers of any kind compare by value; a date and a date-time compare
// as date-times; logicals .F. < .T.; objects are equal when they are the same object. A null on
// either side gives Null; types that do not compare give Mismatch.
Order compare(const Value& a, const Value& b, bool exact);

// The language's ==: whole values, texts byte for byte.
Order compareExactly(const Value& a, const Value& b);

// Writes a number with the given decimals and no padding (rounding half away from zero).
std::string formatNumber(double value, int decimals);
// Rounds half away from zero at the given decimals (negative decimals round to tens etc.).
double roundHalfAway(double value, int decimals);
// Reads a number as VAL does: leading blanks, sign, digits, point, exponent; stops at the first
// other character; no digits gives 0. The decimals written are returned through decimals.
double parseNumber(std::string_view text, int* decimals = nullptr);

}  // namespace host
