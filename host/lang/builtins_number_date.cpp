// Standard functions on numbers, dates and date-times.
#include <chrono>
#include <cmath>
#include <random>

#include "host/core/text.h"
#include "host/lang/builtins.h"

namespace host::lang {
namespace {

using Args = std::span<Value>;

// Keeps a currency argument's result a currency; the decimals apply only to other numbers.
Value sameKind(const Value& like, double v, int decimals) {
  if (like.type() == Type::Currency) return Value::currency(v);
  return Value(v, decimals);
}

// Cuts toward zero, so INT(-3.7) is -3 where FLOOR gives -4.
void fInt(Interp& x, Args a, Value& r) {
  r = sameKind(a[0], std::trunc(argNumber(x, a, 0, "INT")), 0);
}
// ROUND's places: a whole number from -18 to 18 (NaN and infinities are out of range too).
int roundPlaces(Interp& x, double d) {
  // The fraction is dropped first, so 2.9 means 2 places. The range is tested before the cast
  // because converting NaN or a huge double to int is undefined, and the negated form sends NaN,
  // which fails both comparisons, to the error.
  const double p = std::trunc(d);
  if (!(p >= -18 && p <= 18)) argError(x, "ROUND", 1, "is out of range");
  return int(p);
}

// Negative places round to the left of the decimal point and leave no decimals: ROUND(1250, -2) is
// 1300. Halves go away from zero, so ROUND(-2.5, 0) is -3.
void fRound(Interp& x, Args a, Value& r) {
  double v = argNumber(x, a, 0, "ROUND");
  const int d = roundPlaces(x, argNumber(x, a, 1, "ROUND"));
  r = sameKind(a[0], roundHalfAway(v, d), d < 0 ? 0 : d);
}
void fAbs(Interp& x, Args a, Value& r) {
  r = sameKind(a[0], std::fabs(argNumber(x, a, 0, "ABS")), a[0].decimals());
}
// The divisor is checked before modulo is called. The result has the larger number of decimals of
// the two arguments: MOD(7.25, 2) is 1.25 with two.
void fMod(Interp& x, Args a, Value& r) {
  double l = argNumber(x, a, 0, "MOD"), d = argNumber(x, a, 1, "MOD");
  if (d == 0) x.fail(kErrDivisionByZero);
  r = Value(modulo(l, d), std::max(a[0].decimals(), a[1].decimals()));
}
// Plain-number forms of INT, ABS, MOD and ROUND (see Builtin::num).
void nInt(Interp&, const Num* a, Num& r) { r = {std::trunc(a[0].d), 0}; }
void nAbs(Interp&, const Num* a, Num& r) { r = {std::fabs(a[0].d), a[0].dec}; }
// Must keep the zero check and the decimals rule of fMod, so that a call gives the same result in
// both forms.
void nMod(Interp& x, const Num* a, Num& r) {
  if (a[1].d == 0) x.fail(kErrDivisionByZero);
  r = {modulo(a[0].d, a[1].d), std::max(a[0].dec, a[1].dec)};
}
// Shares roundPlaces with fRound, so both forms accept the same range and raise the same error.
void nRound(Interp& x, const Num* a, Num& r) {
  const int places = roundPlaces(x, a[1].d);
  r = {roundHalfAway(a[0].d, places), places < 0 ? 0 : places};
}

// Keeps the best value so far in r: for MAX(3, 7, 5) it goes 3, 7, 7. Equal values leave the
// earlier argument in place. The first null met makes the result null at once, so later arguments
// are not checked for their type.
void minMax(Interp& x, Args a, Value& r, bool max, const char* fn) {
  r = a[0];
  for (size_t i = 1; i < a.size(); ++i) {
    Order o = compare(a[i], r, true);
    if (o == Order::Mismatch) argError(x, fn, i, "has another type");
    if (o == Order::Null) return void(r = Value::null());
    if ((max && o == Order::Greater) || (!max && o == Order::Less)) r = a[i];
  }
  if (r.isNull()) r = Value::null();
}
void fMax(Interp& x, Args a, Value& r) { minMax(x, a, r, true, "MAX"); }
void fMin(Interp& x, Args a, Value& r) { minMax(x, a, r, false, "MIN"); }
// The result carries at least the decimals of the runtime's setting, more if the argument has
// more: with a setting of 2, an argument with 4 decimals gives 4. EXP and LOG do the same.
void fSqrt(Interp& x, Args a, Value& r) {
  double v = argNumber(x, a, 0, "SQRT");
  if (v < 0) argError(x, "SQRT", 0, "must not be negative");
  r = Value(std::sqrt(v), std::max(a[0].decimals(), x.rt.settings().decimals));
}
void fExp(Interp& x, Args a, Value& r) {
  r = Value(std::exp(argNumber(x, a, 0, "EXP")),
            std::max(a[0].decimals(), x.rt.settings().decimals));
}
void fLog(Interp& x, Args a, Value& r) {
  double v = argNumber(x, a, 0, "LOG");
  // Zero is refused along with negative numbers, as its logarithm would be minus infinity.
  if (v <= 0) argError(x, "LOG", 0, "must be positive");
  r = Value(std::log(v), std::max(a[0].decimals(), x.rt.settings().decimals));
}
// Rounds toward plus infinity, so CEILING(-1.5) is -1, while FLOOR(-1.5) is -2.
void fCeiling(Interp& x, Args a, Value& r) {
  r = Value(std::ceil(argNumber(x, a, 0, "CEILING")), 0);
}
void fFloor(Interp& x, Args a, Value& r) { r = Value(std::floor(argNumber(x, a, 0, "FLOOR")), 0); }
void fSign(Interp& x, Args a, Value& r) {
  double v = argNumber(x, a, 0, "SIGN");
  r = Value(v > 0 ? 1 : (v < 0 ? -1 : 0));
}
// The generator belongs to the thread and keeps its state between calls, so runtimes used on one
// thread share a sequence. A seed of zero or more restarts a repeatable sequence; a negative one
// seeds from the clock. Results are from 0 up to but not including 1.
void fRand(Interp& x, Args a, Value& r) {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  if (given(a, 0)) {
    long long seed = argInt(x, a, 0, "RAND");
    gen.seed(seed < 0 ? uint64_t(std::chrono::steady_clock::now().time_since_epoch().count())
                      : uint64_t(seed));
  }
  r = Value(std::uniform_real_distribution<double>(0.0, 1.0)(gen), 2);
}

const DateSettings& ds(Interp& x) { return x.rt.settings().date; }

// Accepts a date-time too and drops its time. A missing argument ends in the same error as one of
// a wrong type; argError does not return.
Date argDate(Interp& x, Args a, size_t i, const char* fn) {
  if (i < a.size()) {
    if (a[i].isDate()) return a[i].date();
    if (a[i].isDateTime()) return a[i].dateTime().date();
  }
  argError(x, fn, i, "must be a date");
}

// The counterpart of argDate: a plain date is accepted and widened to a date-time.
DateTime argDateTime(Interp& x, Args a, size_t i, const char* fn) {
  if (i < a.size()) {
    if (a[i].isDateTime()) return a[i].dateTime();
    if (a[i].isDate()) return DateTime::fromDate(a[i].date());
  }
  argError(x, fn, i, "must be a date-time");
}

void fDate(Interp& x, Args a, Value& r) {
  if (a.empty()) return void(r = Value(Date::today()));
  // The table admits 0 to 3 arguments, so one or two are refused here. The count doubles as the
  // index of the first missing one: DATE(2026, 5) names index 2.
  if (a.size() != 3) argError(x, "DATE", a.size(), "is missing");
  auto d = Date::fromCivil(int(argInt(x, a, 0, "DATE")), int(argInt(x, a, 1, "DATE")),
                           int(argInt(x, a, 2, "DATE")));
  if (!d) argError(x, "DATE", 0, "is not a valid date");
  r = Value(*d);
}
void fTime(Interp&, Args, Value& r) {
  DateTime n = DateTime::now();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", n.hour(), n.minute(), n.second());
  r = Value(buf);
}
void fDatetime(Interp& x, Args a, Value& r) {
  if (a.empty()) return void(r = Value(DateTime::now()));
  if (a.size() < 3) argError(x, "DATETIME", a.size(), "is missing");
  // Time parts not given stay zero, so DATETIME(2026, 5, 4, 9) is nine o'clock exactly. Year,
  // month and day are required once there is an argument.
  int p[6] = {0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < a.size() && i < 6; ++i) p[i] = int(argInt(x, a, i, "DATETIME"));
  auto t = DateTime::fromParts(p[0], p[1], p[2], p[3], p[4], p[5]);
  if (!t) argError(x, "DATETIME", 0, "is not a valid date-time");
  r = Value(*t);
}
// Seconds since midnight with the milliseconds as fraction: a quarter second past one in the
// morning is 3600.25.
void fSeconds(Interp&, Args, Value& r) {
  auto now = std::chrono::system_clock::now();
  DateTime n = DateTime::now();
  double ms = double(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  r = Value(n.secondsOfDay() + ms / 1000.0, 3);
}
// The mere presence of a second argument selects the DTOS form; its value is not looked at.
void fDtoc(Interp& x, Args a, Value& r) {
  Date d = argDate(x, a, 0, "DTOC");
  r = Value(given(a, 1) ? d.dtos() : d.text(ds(x)));
}
// Text that cannot be read as a date gives an empty date instead of an error. CTOT treats
// date-times alike.
void fCtod(Interp& x, Args a, Value& r) {
  auto d = Date::parse(argText(x, a, 0, "CTOD"), ds(x));
  r = Value(d ? *d : Date());
}
void fTtoc(Interp& x, Args a, Value& r) {
  DateTime t = argDateTime(x, a, 0, "TTOC");
  // Mode 1 gives the compact text and 2 the time alone; other numbers fall back to the full text,
  // as if the mode were omitted.
  long long mode = given(a, 1) ? argInt(x, a, 1, "TTOC") : 0;
  if (mode == 1)
    r = Value(t.compactText());
  else if (mode == 2)
    r = Value(t.timeText(ds(x)));
  else
    r = Value(t.text(ds(x)));
}
void fCtot(Interp& x, Args a, Value& r) {
  auto t = DateTime::parse(argText(x, a, 0, "CTOT"), ds(x));
  r = Value(t ? *t : DateTime());
}
void fDtos(Interp& x, Args a, Value& r) { r = Value(argDate(x, a, 0, "DTOS").dtos()); }
void fDtot(Interp& x, Args a, Value& r) { r = Value(DateTime::fromDate(argDate(x, a, 0, "DTOT"))); }
void fTtod(Interp& x, Args a, Value& r) { r = Value(argDateTime(x, a, 0, "TTOD").date()); }
void fYear(Interp& x, Args a, Value& r) { r = Value(argDate(x, a, 0, "YEAR").civil().year); }
void fMonth(Interp& x, Args a, Value& r) { r = Value(argDate(x, a, 0, "MONTH").civil().month); }
void fDay(Interp& x, Args a, Value& r) { r = Value(argDate(x, a, 0, "DAY").civil().day); }
void fHour(Interp& x, Args a, Value& r) { r = Value(argDateTime(x, a, 0, "HOUR").hour()); }
void fMinute(Interp& x, Args a, Value& r) { r = Value(argDateTime(x, a, 0, "MINUTE").minute()); }
void fSec(Interp& x, Args a, Value& r) { r = Value(argDateTime(x, a, 0, "SEC").second()); }
void fDow(Interp& x, Args a, Value& r) { r = Value(argDate(x, a, 0, "DOW").dayOfWeek()); }
void fCdow(Interp& x, Args a, Value& r) {
  Date d = argDate(x, a, 0, "CDOW");
  // An empty date has no weekday, so it is tested before the name is looked up. CMONTH does the
  // same for the month.
  r = Value(d.empty() ? "" : dayName(d.dayOfWeek()));
}
void fCmonth(Interp& x, Args a, Value& r) {
  Date d = argDate(x, a, 0, "CMONTH");
  r = Value(d.empty() ? "" : monthName(d.civil().month));
}
void fGomonth(Interp& x, Args a, Value& r) {
  long long n = argInt(x, a, 1, "GOMONTH");
  // Checked before the cast to int; 120000 months are 10000 years either way.
  if (n < -120000 || n > 120000) argError(x, "GOMONTH", 1, "is out of range");
  if (given(a, 0) && a[0].isDateTime()) {
    DateTime t = a[0].dateTime();
    // The months are added to the date part only, then the time of day is put back.
    r = Value(DateTime::fromDate(t.date().addMonths(int(n))).addSeconds(t.secondsOfDay()));
    return;
  }
  r = Value(argDate(x, a, 0, "GOMONTH").addMonths(int(n)));
}

// Each row starts with the name, the least and the most arguments, and the function; -1 sets no
// upper limit. Handlers such as fAbs read a[0] directly, so the minimum must cover what they use.
// Row order is free, as findBuiltin searches a sorted list. It also accepts unique beginnings of
// four letters or more, so a new name can make a short form ambiguous.
const Builtin kNumberDate[] = {
    {"INT", 1, 1, fInt, 0, 0, nInt},
    {"ROUND", 2, 2, fRound, 0, 0, nRound},
    {"ABS", 1, 1, fAbs, 0, 0, nAbs},
    {"MOD", 2, 2, fMod, 0, 0, nMod},
    {"MAX", 2, -1, fMax},
    {"MIN", 2, -1, fMin},
    {"SQRT", 1, 1, fSqrt},
    {"EXP", 1, 1, fExp},
    {"LOG", 1, 1, fLog},
    {"CEILING", 1, 1, fCeiling},
    {"FLOOR", 1, 1, fFloor},
    {"SIGN", 1, 1, fSign},
    {"RAND", 0, 1, fRand},
    {"DATE", 0, 3, fDate},
    {"TIME", 0, 1, fTime},
    {"DATETIME", 0, 6, fDatetime},
    {"SECONDS", 0, 0, fSeconds},
    {"DTOC", 1, 2, fDtoc},
    {"CTOD", 1, 1, fCtod},
    {"TTOC", 1, 2, fTtoc},
    {"CTOT", 1, 1, fCtot},
    {"DTOS", 1, 1, fDtos},
    {"DTOT", 1, 1, fDtot},
    {"TTOD", 1, 1, fTtod},
    {"YEAR", 1, 1, fYear},
    {"MONTH", 1, 1, fMonth},
    {"DAY", 1, 1, fDay},
    {"HOUR", 1, 1, fHour},
    {"MINUTE", 1, 1, fMinute},
    {"SEC", 1, 1, fSec},
    {"DOW", 1, 2, fDow},
    {"CDOW", 1, 1, fCdow},
    {"CMONTH", 1, 1, fCmonth},
    {"GOMONTH", 2, 2, fGomonth},
};

}  // namespace

// The span refers to a static array, which lets the sorted list keep pointers to its rows.
std::span<const Builtin> numberDateBuiltins() { return kNumberDate; }

}  // namespace host::lang
