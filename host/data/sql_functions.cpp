// Host functions as SQLite functions: the language's semantics (TRIM trims the right side only,
// texts are byte strings, dates in the stored text form of field.h).
#include "host/data/sql_functions.h"

#include <sqlite3.h>

#include <cmath>
#include <string>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/core/value.h"
#include "host/data/field.h"

namespace host::data {
namespace {

// Lets SQL queries call the host language's functions, by wrapping each one as an SQLite callback.
// registerHostFunctions enters the table kFunctions into a connection and passes the runtime as
// user data; SQLite then calls the matching callback for each use in a query. The callbacks read
// their arguments through argText, argDateTime or argValue, and texts go back through resultText.
// NULL_IN_NULL_OUT opens the callbacks that answer NULL for any NULL argument; EMPTY, NVL, IIF,
// _PADTEXT and the two comparisons treat NULL in their own way. Date texts and comparisons depend
// on the settings of the runtime.
std::string_view argText(sqlite3_value* v) {
  // The text call must come before sqlite3_value_bytes: it converts a number to text first, and
  // the byte count then belongs to that text. The view points into SQLite's own memory, so it must
  // not outlive the callback.
  const unsigned char* p = sqlite3_value_text(v);
  return p ? std::string_view(reinterpret_cast<const char*>(p), size_t(sqlite3_value_bytes(v)))
           : std::string_view();
}

void resultText(sqlite3_context* ctx, std::string_view s) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, so callers may pass
  // views of local strings.
  sqlite3_result_text(ctx, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

bool anyNull(int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
  return false;
}

const DateSettings& dateSettings(sqlite3_context* ctx) {
  // The runtime given at registration wins, then the thread's current one, then the default
  // settings. The reference returned points into the runtime or to the static default, so it stays
  // valid after this function returns.
  auto* rt = static_cast<Runtime*>(sqlite3_user_data(ctx));
  if (!rt) rt = Runtime::current();
  static const DateSettings kDefault;
  return rt ? rt->settings().date : kDefault;
}

DateTime argDateTime(sqlite3_value* v) {
  std::string_view s = argText(v);
  // The length alone chooses the reader: up to ten bytes are a date without a time, anything
  // longer is a date with a time. Callers therefore get a DateTime for both kinds of column.
  return s.size() > 10 ? parseDateTimeText(s) : DateTime::fromDate(parseDateText(s));
}

using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);

// _PADTEXT(x, width): a text of fewer than width bytes padded with blanks to width bytes; any
// other value as it is. Queries fill result cursors with it, as character fields are stored.
void fnPadText(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  const int width = sqlite3_value_int(argv[1]);
  // Numbers, blobs and NULL leave here unchanged. So does any text when width is zero or negative,
  // which keeps the subtraction below above zero: 'ab' with width 5 gets 5 - 2 = 3 blanks.
  if (sqlite3_value_type(v) != SQLITE_TEXT || sqlite3_value_bytes(v) >= width) {
    sqlite3_result_value(ctx, v);
    return;
  }
  std::string s(argText(v));
  s.append(size_t(width) - s.size(), ' ');
  resultText(ctx, s);
}

// A macro and not a function, because its return has to leave the callback itself. It expects the
// parameters to be named ctx, argc and argv, and must stand before the first use of an argument.
#define NULL_IN_NULL_OUT      \
  if (anyNull(argc, argv)) {  \
    sqlite3_result_null(ctx); \
    return;                   \
  }

void fnUpper(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT resultText(ctx, upper(argText(argv[0])));
}
void fnLower(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT resultText(ctx, lower(argText(argv[0])));
}
void fnAlltrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT resultText(ctx, trim(argText(argv[0])));
}
// Serves both TRIM and RTRIM, which are the same function in the host language.
void fnRtrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT resultText(ctx, trimRight(argText(argv[0])));
}
void fnLtrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT resultText(ctx, trimLeft(argText(argv[0])));
}

void fnLeft(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT
  std::string_view s = argText(argv[0]);
  int64_t n = sqlite3_value_int64(argv[1]);
  // substr stops at the end of the text, so a count larger than the text gives all of it.
  resultText(ctx, n <= 0 ? std::string_view() : s.substr(0, size_t(n)));
}

void fnRight(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT
  std::string_view s = argText(argv[0]);
  int64_t n = sqlite3_value_int64(argv[1]);
  // A negative count has to leave before the cast to size_t, which would turn it into a huge
  // number and return the whole text.
  if (n <= 0) return resultText(ctx, "");
  // RIGHT('abcdef', 2) starts at 6 - 2 = 4 and gives 'ef'.
  resultText(ctx, size_t(n) >= s.size() ? s : s.substr(s.size() - size_t(n)));
}

void fnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT
  std::string_view s = argText(argv[0]);
  int64_t start = sqlite3_value_int64(argv[1]);
  // Positions count from 1, and a start outside the text gives an empty text. A negative start
  // does not count from the end, as it does in SQLite's own substr.
  if (start < 1 || size_t(start) > s.size()) return resultText(ctx, "");
  // SUBSTR('abcdef', 3, 2) first takes 'cdef' from offset 2, then its first two bytes, 'cd'.
  std::string_view rest = s.substr(size_t(start - 1));
  if (argc > 2) {
    int64_t n = sqlite3_value_int64(argv[2]);
    rest = n <= 0 ? std::string_view() : rest.substr(0, size_t(n));
  }
  resultText(ctx, rest);
}

void fnPad(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left) {
  NULL_IN_NULL_OUT
  std::string s(argText(argv[0]));
  int64_t n = sqlite3_value_int64(argv[1]);
  if (n < 0) n = 0;
  // The limit of 1,048,576 bytes keeps one call in a query from asking for an enormous string.
  if (n > 1 << 20) n = 1 << 20;
  // Only the first byte of the third argument is used; if it is absent or empty, the text is
  // filled with blanks.
  char fill = argc > 2 && !argText(argv[2]).empty() ? argText(argv[2])[0] : ' ';
  // A text that is too long keeps its first n bytes for PADL as well as PADR. Leaving here also
  // keeps the subtraction below from wrapping around.
  if (s.size() >= size_t(n)) return resultText(ctx, s.substr(0, size_t(n)));
  std::string pad(size_t(n) - s.size(), fill);
  // PADL('7', 3, '0') has a pad of 3 - 1 = 2 bytes and gives '007'; PADR gives '700'.
  resultText(ctx, left ? pad + s : s + pad);
}
void fnPadr(sqlite3_context* c, int n, sqlite3_value** v) { fnPad(c, n, v, false); }
void fnPadl(sqlite3_context* c, int n, sqlite3_value** v) { fnPad(c, n, v, true); }

// Counts bytes and not characters, trailing blanks included: a letter that takes two bytes in
// UTF-8 counts as 2.
void fnLen(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT sqlite3_result_int64(ctx, int64_t(argText(argv[0]).size()));
}

// The text sought is the first argument and the text searched the second, the reverse of SQLite's
// instr. AT('c', 'abc') finds offset 2 and gives 3; 0 means not found.
void fnAt(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT
  size_t p = argText(argv[1]).find(argText(argv[0]));
  sqlite3_result_int64(ctx, p == std::string_view::npos ? 0 : int64_t(p + 1));
}

// Cuts towards zero, so -2.7 gives -2 and not -3.
void fnInt(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT
  sqlite3_result_int64(ctx, int64_t(std::trunc(sqlite3_value_double(argv[0]))));
}

void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT
  int d = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
  double r = roundHalfAway(sqlite3_value_double(argv[0]), d);
  // With no decimals asked for, or a negative count, the result is a whole number and goes out as
  // an SQL integer; otherwise it is a floating-point value.
  if (d <= 0)
    sqlite3_result_int64(ctx, int64_t(r));
  else
    sqlite3_result_double(ctx, r);
}

void fnStr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT
  int width = argc > 1 ? sqlite3_value_int(argv[1]) : 10;
  int dec = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
  if (width < 1) width = 1;
  if (width > 255) width = 255;
  std::string s = formatNumber(sqlite3_value_double(argv[0]), dec);
  // A number that does not fit becomes asterisks over the full width: '123' in width 2 gives '**'.
  // After this s is never longer than width, so the padding below cannot go negative.
  if (s.size() > size_t(width)) s = std::string(size_t(width), '*');
  resultText(ctx, std::string(size_t(width) - s.size(), ' ') + s);
}

void fnVal(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT
  int dec = 0;
  double d = parseNumber(argText(argv[0]), &dec);
  // dec, as set by parseNumber, chooses the SQL type of the result: integer when it is zero,
  // floating point otherwise.
  if (dec == 0)
    sqlite3_result_int64(ctx, int64_t(d));
  else
    sqlite3_result_double(ctx, d);
}

void fnHour(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT sqlite3_result_int(ctx, argDateTime(argv[0]).hour());
}
void fnMinute(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT sqlite3_result_int(ctx, argDateTime(argv[0]).minute());
}
void fnSec(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT sqlite3_result_int(ctx, argDateTime(argv[0]).second());
}
void fnYear(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT sqlite3_result_int(ctx, argDateTime(argv[0]).date().civil().year);
}
void fnMonth(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT sqlite3_result_int(ctx, argDateTime(argv[0]).date().civil().month);
}
void fnDay(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT sqlite3_result_int(ctx, argDateTime(argv[0]).date().civil().day);
}

void fnTtoc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT
  DateTime t = argDateTime(argv[0]);
  int mode = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
  // Mode 1 ignores the date settings, and gives 14 blanks for an empty date-time. Mode 2 gives the
  // time alone; any other mode gives the full text, both by the runtime's settings.
  if (mode == 1) return resultText(ctx, t.empty() ? std::string(14, ' ') : t.compactText());
  if (mode == 2) return resultText(ctx, t.timeText(dateSettings(ctx)));
  resultText(ctx, t.text(dateSettings(ctx)));
}

void fnDtoc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT
  Date d = argDateTime(argv[0]).date();
  // With 1 as second argument the result is the same as that of DTOS and does not depend on the
  // date settings.
  if (argc > 1 && sqlite3_value_int(argv[1]) == 1) return resultText(ctx, d.dtos());
  resultText(ctx, d.text(dateSettings(ctx)));
}

void fnDtos(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT resultText(ctx, argDateTime(argv[0]).date().dtos());
}

void fnCtod(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  NULL_IN_NULL_OUT
  auto d = Date::parse(argText(argv[0]), dateSettings(ctx));
  // A text that is no date under the current settings gives an empty text, not NULL. A valid one
  // comes back in the stored form, whatever form it was typed in.
  resultText(ctx, d ? dateText(*d) : std::string());
}

void fnEmpty(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  (void)argc;
  sqlite3_value* v = argv[0];
  bool empty = false;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      // NULL is not empty in the host language, so the answer is 0 and not NULL.
      empty = false;
      break;
    case SQLITE_INTEGER:
      empty = sqlite3_value_int64(v) == 0;
      break;
    case SQLITE_FLOAT:
      empty = sqlite3_value_double(v) == 0.0;
      break;
    default:
      // A text is empty when trimming leaves nothing except tabs and line ends.
      empty = trim(argText(v)).find_first_not_of("\t\r\n") == std::string_view::npos;
      break;
  }
  sqlite3_result_int(ctx, empty ? 1 : 0);
}

void fnNvl(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

void fnIif(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // A NULL condition counts as false and picks the third argument.
  bool cond = sqlite3_value_type(argv[0]) != SQLITE_NULL && sqlite3_value_double(argv[0]) != 0.0;
  sqlite3_result_value(ctx, cond ? argv[1] : argv[2]);
}

// Host comparison: texts as the language compares them under the runtime's exact setting
// (with it off, "Bob" = "B"), blanks padding the shorter side. HOSTCMP gives -1, 0 or 1.
Value argValue(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      return Value(int64_t(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
      return Value(sqlite3_value_double(v), 6);
    case SQLITE_NULL:
      return Value::null();
    default:
      return Value(argText(v));
  }
}

int hostOrder(sqlite3_context* ctx, sqlite3_value** argv, bool& known) {
  auto* rt = static_cast<Runtime*>(sqlite3_user_data(ctx));
  if (!rt) rt = Runtime::current();
  bool exact = rt ? rt->settings().exact : false;
  Order o = compare(argValue(argv[0]), argValue(argv[1]), exact);
  // compare can also answer that there is no order between the two values. The function then
  // returns 0 just as for equal values, so callers must look at known first.
  known = o == Order::Less || o == Order::Equal || o == Order::Greater;
  return o == Order::Less ? -1 : o == Order::Greater ? 1 : 0;
}

void fnHostEq(sqlite3_context* ctx, int, sqlite3_value** argv) {
  bool known;
  int o = hostOrder(ctx, argv, known);
  // No order gives NULL, so a WHERE clause leaves the row out, as with SQL's own comparisons.
  if (!known) return sqlite3_result_null(ctx);
  sqlite3_result_int(ctx, o == 0 ? 1 : 0);
}

void fnHostCmp(sqlite3_context* ctx, int, sqlite3_value** argv) {
  bool known;
  int o = hostOrder(ctx, argv, known);
  if (!known) return sqlite3_result_null(ctx);
  sqlite3_result_int(ctx, o);
}

struct Registration {
  const char* name;
  int args;
  Fn fn;
};

// SQLite picks a function by name and argument count, so a function with optional arguments has
// one row for each count it accepts, and its callback tests argc. A name that SQLite also has,
// such as UPPER, replaces the built-in for that count on this connection.
const Registration kFunctions[] = {
    {"UPPER", 1, fnUpper},     {"LOWER", 1, fnLower},      {"ALLTRIM", 1, fnAlltrim},
    {"TRIM", 1, fnRtrim},      {"RTRIM", 1, fnRtrim},      {"LTRIM", 1, fnLtrim},
    {"LEFT", 2, fnLeft},       {"RIGHT", 2, fnRight},      {"SUBSTR", 2, fnSubstr},
    {"SUBSTR", 3, fnSubstr},   {"PADR", 2, fnPadr},        {"PADR", 3, fnPadr},
    {"PADL", 2, fnPadl},       {"PADL", 3, fnPadl},        {"LEN", 1, fnLen},
    {"AT", 2, fnAt},           {"INT", 1, fnInt},          {"ROUND", 1, fnRound},
    {"ROUND", 2, fnRound},     {"STR", 1, fnStr},          {"STR", 2, fnStr},
    {"STR", 3, fnStr},         {"VAL", 1, fnVal},          {"HOUR", 1, fnHour},
    {"MINUTE", 1, fnMinute},   {"SEC", 1, fnSec},          {"YEAR", 1, fnYear},
    {"MONTH", 1, fnMonth},     {"DAY", 1, fnDay},          {"TTOC", 1, fnTtoc},
    {"TTOC", 2, fnTtoc},       {"DTOC", 1, fnDtoc},        {"DTOC", 2, fnDtoc},
    {"DTOS", 1, fnDtos},       {"CTOD", 1, fnCtod},        {"EMPTY", 1, fnEmpty},
    {"NVL", 2, fnNvl},         {"IIF", 3, fnIif},          {"HOSTEQ", 2, fnHostEq},
    {"HOSTCMP", 2, fnHostCmp}, {"_PADTEXT", 2, fnPadText},
};

}  // namespace

bool registerHostFunctions(sqlite3* db, Runtime* rt) {
  for (const auto& r : kFunctions) {
    int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // rt becomes the user data that dateSettings and hostOrder read back. At the first failure the
    // loop stops, and the functions entered before it stay registered.
    if (sqlite3_create_function_v2(db, r.name, r.args, flags, rt, r.fn, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
      return false;
  }
  return true;
}

}  // namespace host::data
