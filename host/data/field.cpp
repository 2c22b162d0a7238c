// Field definitions and the value codec between host values and SQLite columns.
#include "host/data/field.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/core/text.h"
#include "host/data/data_errors.h"

namespace host::data {
// Translates typed host values to and from what SQLite stores, guided by a field definition.
// Definitions are normalised first and can be written as a column declaration and read back from
// it. A value going in passes through fitValue, which checks and shapes it, and then bindStored;
// coming out, readStored rebuilds it by the field's type, not by the type SQLite reports. Dates
// travel as fixed-layout text, so their writers and parsers must agree on character positions.
// Query parameters have no field and are bound by their own type.
std::string dateText(Date d) {
  if (d.empty()) return {};
  CivilDate c = d.civil();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

// Gives 19 characters, as in 2026-12-22 13:30:00; parseDateTimeText finds the parts by these
// positions.
std::string dateTimeText(DateTime t) {
  if (t.empty()) return {};
  CivilDate c = t.date().civil();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, t.hour(),
                t.minute(), t.second());
  return buf;
}

namespace {

// Reads exactly n digits from pos; a sign, a blank or a text that ends too early fails. After a
// failure out may be unset or hold only part of the number.
bool parseDigits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

// Takes digits at offsets 0, 5 and 8. Separators are not compared and later characters are
// ignored, so a date-time text yields its date.
Date parseDateText(std::string_view s) {
  int y, m, d;
  if (!parseDigits(s, 0, 4, y) || !parseDigits(s, 5, 2, m) || !parseDigits(s, 8, 2, d)) return {};
  return Date::fromCivil(y, m, d).value_or(Date());
}

DateTime parseDateTimeText(std::string_view s) {
  Date d = parseDateText(s);
  if (d.empty()) return {};
  int h = 0, mi = 0, se = 0;
  // A shorter text, such as a bare date, keeps the zeros and becomes midnight.
  if (s.size() >= 19) {
    parseDigits(s, 11, 2, h);
    parseDigits(s, 14, 2, mi);
    parseDigits(s, 17, 2, se);
  }
  return DateTime::fromDate(d, h, mi, se);
}

namespace {

bool validName(std::string_view n) {
  if (n.empty() || n.size() > 128) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  // The alpha test also accepts an underscore, which is allowed later in a name but not at its
  // start.
  if (!alpha(n[0]) || n[0] == '_') return false;
  for (char c : n)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

}  // namespace

std::string quoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // A quote inside the name is doubled, as SQL requires: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

int findField(const FieldList& fields, std::string_view name) {
  for (size_t i = 0; i < fields.size(); ++i)
    if (iequals(fields[i].name, name)) return int(i);
  return -1;
}

// Works in place, and the name is already upper case when a type or width is refused, so f can be
// partly changed after false. The nullable flag is left as it was.
bool normaliseField(FieldDef& f, Error& err) {
  if (!validName(f.name)) {
    err = dataError(kErrFieldDefinition, "Field name '" + f.name + "' is not valid.", f.name);
    return false;
  }
  f.name = upper(f.name);
  // Returns false so that a case can set the error and leave in one statement.
  auto bad = [&](const std::string& why) {
    err = dataError(kErrFieldDefinition, "Field " + f.name + ": " + why, f.name);
    return false;
  };
  switch (f.type) {
    case Type::Character:
      if (f.width < 1 || f.width > 254) return bad("width must be 1 to 254");
      f.decimals = 0;
      break;
    case Type::Numeric:
    case Type::Float:
      if (f.width < 1 || f.width > 20) return bad("width must be 1 to 20");
      // The point and one digit before it take two places: width 8 allows up to 6 decimals, and
      // widths 1 and 2 allow none.
      if (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.width - 2))
        return bad("decimals must be 0 to width - 2");
      break;
    case Type::Double:
      if (f.decimals < 0 || f.decimals > 18) return bad("decimals must be 0 to 18");
      f.width = 8;
      break;
    case Type::Currency:
      f.width = 8, f.decimals = kCurrencyDecimals;
      break;
    case Type::Integer:
      f.width = 4, f.decimals = 0;
      break;
    case Type::Logical:
      f.width = 1, f.decimals = 0;
      break;
    case Type::Date:
      f.width = 8, f.decimals = 0;
      break;
    case Type::DateTime:
      f.width = 8, f.decimals = 0;
      break;
    case Type::Memo:
      f.width = 4, f.decimals = 0;
      break;
    default:
      return bad(std::string("type '") + typeCode(f.type) + "' is not a field type");
  }
  return true;
}

// fieldFromDeclaredType parses these texts, so a change here needs the same change there. Whether
// the field is nullable is not part of the text.
std::string declaredType(const FieldDef& f) {
  auto wd = [&](const char* n) {
    return std::string(n) + "(" + std::to_string(f.width) + "," + std::to_string(f.decimals) + ")";
  };
  switch (f.type) {
    case Type::Character:
      return "CHAR(" + std::to_string(f.width) + ")";
    case Type::Numeric:
      return wd("NUMERIC");
    case Type::Float:
      return wd("FLOAT");
    case Type::Double:
      return "DOUBLE(" + std::to_string(f.decimals) + ")";
    case Type::Currency:
      return "CURRENCY";
    case Type::Integer:
      return "INTEGER";
    case Type::Logical:
      return "LOGICAL";
    case Type::Date:
      return "DATE";
    case Type::DateTime:
      return "DATETIME";
    case Type::Memo:
      return "TEXT";
    default:
      return "TEXT";
  }
}

// The caller's nullable flag is kept. Type, width and decimals are written as soon as a branch
// matches, so f may be changed even when the result is false.
bool fieldFromDeclaredType(std::string_view decl, FieldDef& f) {
  std::string d = upper(decl);
  auto args = [&](int& a, int& b) {
    // Zeros stand for arguments that are absent: CHAR(20) gives 20 and 0, DATE gives 0 and 0.
    a = b = 0;
    auto open = d.find('(');
    if (open == std::string::npos) return;
    std::sscanf(d.c_str() + open + 1, "%d,%d", &a, &b);
  };
  int a, b;
  args(a, b);
  // Types with arguments are matched by their beginning, as rfind from position 0 tests only the
  // start. Those without are compared whole, which keeps DATE and DATETIME apart.
  if (d.rfind("CHAR", 0) == 0)
    f.type = Type::Character, f.width = a > 0 ? a : 10;
  else if (d.rfind("NUMERIC", 0) == 0)
    f.type = Type::Numeric, f.width = a, f.decimals = b;
  else if (d.rfind("FLOAT", 0) == 0)
    f.type = Type::Float, f.width = a, f.decimals = b;
  else if (d.rfind("DOUBLE", 0) == 0)
    f.type = Type::Double, f.width = 8, f.decimals = a;
  else if (d == "CURRENCY")
    f.type = Type::Currency;
  else if (d == "INTEGER")
    f.type = Type::Integer;
  else if (d == "LOGICAL")
    f.type = Type::Logical;
  else if (d == "DATE")
    f.type = Type::Date;
  else if (d == "DATETIME")
    f.type = Type::DateTime;
  else if (d == "TEXT")
    f.type = Type::Memo;
  else
    return false;
  // A declaration without a width gets the widest one allowed, since normaliseField would refuse
  // zero.
  if ((f.type == Type::Numeric || f.type == Type::Float) && f.width <= 0) f.width = 20;
  Error ignored;
  std::string name = f.name.empty() ? "X" : f.name;
  FieldDef probe = f;
  probe.name = name;
  return normaliseField(probe, ignored) && (f = probe, f.name = name, true);
}

// Expects a normalised definition, because the width becomes a string length. Blank text thus has
// the same length as text padded by fitValue.
Value blankValue(const FieldDef& f) {
  switch (f.type) {
    case Type::Character:
      return Value(std::string(size_t(f.width), ' '));
    case Type::Memo:
      return Value::memo("");
    case Type::Numeric:
      return Value(0.0, f.decimals);
    case Type::Float:
      return Value::floatNumber(0.0, f.decimals);
    case Type::Double:
      return Value::doubleNumber(0.0, f.decimals);
    case Type::Currency:
      return Value::currencyUnits(0);
    case Type::Integer:
      return Value::integer(0);
    case Type::Logical:
      return Value(false);
    case Type::Date:
      return Value(Date());
    case Type::DateTime:
      return Value(DateTime());
    default:
      return Value::null();
  }
}

// The result takes its type and decimals from the field, not from the value. Null is settled
// first, before the type checks.
std::optional<Value> fitValue(const FieldDef& f, const Value& v, Error& err) {
  if (v.isNull()) {
    if (f.nullable) return v;
    err =
        dataError(kErrFieldDefinition, "Field " + f.name + " does not accept null values.", f.name);
    return std::nullopt;
  }
  auto mismatch = [&]() -> std::optional<Value> {
    err = makeError(kErrTypeMismatch);
    err.message = "Data type mismatch: field " + f.name + " (" + typeCode(f.type) +
                  ") cannot hold a value of type " + v.code() + ".";
    err.details = f.name;
    return std::nullopt;
  };
  switch (f.type) {
    case Type::Character: {
      if (!v.isText()) return mismatch();
      const std::string& s = v.str();
      // Widths count bytes, not characters, so a text with multi-byte characters fills a field
      // sooner.
      if (s.size() > size_t(f.width)) {
        // Trailing blanks beyond the width carry nothing and are dropped.
        if (trimRight(s).size() > size_t(f.width)) {
          err = dataError(kErrValueTooLong,
                          "Value of " + std::to_string(s.size()) + " bytes is too long for field " +
                              f.name + " (width " + std::to_string(f.width) + ").",
                          f.name);
          return std::nullopt;
        }
        // Just blanks are cut here: "abc" with two trailing blanks fits width 3 and is stored as
        // "abc".
        return Value(s.substr(0, size_t(f.width)));
      }
      return Value(s + std::string(size_t(f.width) - s.size(), ' '));
    }
    case Type::Memo:
      if (!v.isText()) return mismatch();
      return Value::memo(v.str());
    case Type::Numeric:
    case Type::Float: {
      if (!v.isNumber()) return mismatch();
      // Rounding comes before the width check because it can add a digit: 99.999 in a (5,2) field
      // becomes 100.00, six characters, and overflows. A minus sign and the point count towards
      // the width too.
      double d = roundHalfAway(v.number(), f.decimals);
      if (std::isnan(d) || std::isinf(d) || formatNumber(d, f.decimals).size() > size_t(f.width)) {
        err = dataError(kErrNumericOverflow,
                        "Numeric overflow: " + formatNumber(v.number(), v.decimals()) +
                            " does not fit field " + f.name + " (" + std::to_string(f.width) + "," +
                            std::to_string(f.decimals) + ").",
                        f.name);
        return std::nullopt;
      }
      return f.type == Type::Float ? Value::floatNumber(d, f.decimals) : Value(d, f.decimals);
    }
    case Type::Double:
      if (!v.isNumber()) return mismatch();
      return Value::doubleNumber(v.number(), f.decimals);
    case Type::Currency:
      if (!v.isNumber()) return mismatch();
      return Value::currency(v.number());
    case Type::Integer: {
      if (!v.isNumber()) return mismatch();
      auto c = v.convertTo(Type::Integer);
      if (!c) {
        err =
            dataError(kErrNumericOverflow,
                      "Numeric overflow: value does not fit integer field " + f.name + ".", f.name);
        return std::nullopt;
      }
      return c;
    }
    case Type::Logical:
      if (!v.isLogical()) return mismatch();
      return v;
    case Type::Date:
      // A date-time loses its time of day here, while a date going into a date-time field is
      // widened.
      if (v.isDate()) return v;
      if (v.isDateTime()) return Value(v.dateTime().date());
      return mismatch();
    case Type::DateTime:
      if (v.isDateTime()) return v;
      if (v.isDate()) return Value(DateTime::fromDate(v.date()));
      return mismatch();
    default:
      return mismatch();
  }
}

// The field's type chooses the accessor, so v must be the result of fitValue for this same field.
// Parameter indexes start at 1 in SQLite, unlike the column indexes of readStored.
void bindStored(sqlite3_stmt* st, int i, const FieldDef& f, const Value& v) {
  if (v.isNull()) {
    sqlite3_bind_null(st, i);
    return;
  }
  switch (f.type) {
    case Type::Character:
    case Type::Memo:
      // SQLITE_TRANSIENT makes SQLite copy the text during the call. The date cases depend on
      // this, as their local string is gone before the statement runs.
      sqlite3_bind_text(st, i, v.str().data(), int(v.str().size()), SQLITE_TRANSIENT);
      break;
    case Type::Integer:
      sqlite3_bind_int64(st, i, int64_t(v.number()));
      break;
    case Type::Logical:
      sqlite3_bind_int(st, i, v.logical() ? 1 : 0);
      break;
    case Type::Date: {
      std::string t = dateText(v.date());
      sqlite3_bind_text(st, i, t.data(), int(t.size()), SQLITE_TRANSIENT);
      break;
    }
    case Type::DateTime: {
      std::string t = dateTimeText(v.dateTime());
      sqlite3_bind_text(st, i, t.data(), int(t.size()), SQLITE_TRANSIENT);
      break;
    }
    // The remaining number types, currency included, are stored as reals.
    default:
      sqlite3_bind_double(st, i, v.number());
      break;
  }
}

Value readStored(sqlite3_stmt* st, int c, const FieldDef& f) {
  int kind = sqlite3_column_type(st, c);
  // A stored NULL in a field that does not accept nulls reads as the field's blank value, so
  // callers never get a null from such a field.
  if (kind == SQLITE_NULL) return f.nullable ? Value::null() : blankValue(f);
  // The length is asked for after the text, since fetching the text may convert the column. The
  // view points into SQLite's own buffer, so each case copies or parses it at once.
  auto text = [&]() {
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    return std::string_view(p ? p : "", p ? size_t(sqlite3_column_bytes(st, c)) : 0);
  };
  switch (f.type) {
    case Type::Character: {
      std::string_view t = text();
      std::string s;
      s.reserve(std::max(t.size(), size_t(std::max(f.width, 0))));
      s.append(t);
      // Short text is padded to the width, but longer text is returned uncut.
      if (s.size() < size_t(f.width)) s.append(size_t(f.width) - s.size(), ' ');
      return Value(std::move(s));
    }
    case Type::Memo:
      return Value::memo(std::string(text()));
    case Type::Numeric:
      return Value(sqlite3_column_double(st, c), f.decimals);
    case Type::Float:
      return Value::floatNumber(sqlite3_column_double(st, c), f.decimals);
    case Type::Double:
      return Value::doubleNumber(sqlite3_column_double(st, c), f.decimals);
    case Type::Currency:
      return Value::currency(sqlite3_column_double(st, c));
    case Type::Integer:
      return Value::integer(int32_t(sqlite3_column_int64(st, c)));
    case Type::Logical:
      return Value(sqlite3_column_int(st, c) != 0);
    case Type::Date:
      return Value(parseDateText(text()));
    case Type::DateTime:
      return Value(parseDateTimeText(text()));
    default:
      return Value::null();
  }
}

void bindParameter(sqlite3_stmt* st, int i, const Value& v) {
  switch (v.type()) {
    case Type::Character:
    case Type::Memo:
      sqlite3_bind_text(st, i, v.str().data(), int(v.str().size()), SQLITE_TRANSIENT);
      break;
    case Type::Numeric:
    case Type::Float:
    case Type::Double:
    case Type::Currency: {
      double d = v.number();
      // Whole numbers without decimals are bound as integers, so SQL sees 3 and not 3.0. The limit
      // lies just below 2^53 (about 9.007e15), up to which a double holds each integer exactly.
      // Currency and values with decimals stay real, and NaN fails the comparison and does too.
      if (v.decimals() == 0 && v.type() != Type::Currency && std::fabs(d) < 9e15 &&
          d == std::floor(d))
        sqlite3_bind_int64(st, i, int64_t(d));
      else
        sqlite3_bind_double(st, i, d);
      break;
    }
    case Type::Integer:
      sqlite3_bind_int64(st, i, int64_t(v.number()));
      break;
    case Type::Logical:
      sqlite3_bind_int(st, i, v.logical() ? 1 : 0);
      break;
    case Type::Date: {
      std::string t = dateText(v.date());
      sqlite3_bind_text(st, i, t.data(), int(t.size()), SQLITE_TRANSIENT);
      break;
    }
    case Type::DateTime: {
      std::string t = dateTimeText(v.dateTime());
      sqlite3_bind_text(st, i, t.data(), int(t.size()), SQLITE_TRANSIENT);
      break;
    }
    // Any type not listed above is bound as NULL.
    default:
      sqlite3_bind_null(st, i);
      break;
  }
}

}  // namespace host::data
