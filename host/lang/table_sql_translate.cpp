// Translation of the language's SELECT to SQLite SQL for DataSession::runQuery.
//
// Every value that comes from the running code (texts, dates, variables, m.var, object
// properties, array elements, and any part of an expression that reads no field, which the
// language computes) becomes a `?` parameter; only names of sources and fields, numbers read by
// the lexer and SQL words are written into the query text. Comparisons keep the language's
// meaning: `=` between texts goes through HOST_CMP, which compares under the runtime's exact
// setting ("Bob" = "B" is true while exact is off), `==` stays SQL's whole comparison, `$` is
// HOST_CONTAINS and `+` of texts joins them.
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "host/core/text.h"
#include "host/data/data_errors.h"
#include "host/lang/table_engine_impl.h"
#include "host/lang/table_sql_translator.h"
#include "host/sys/path.h"

namespace host::lang::tables {
namespace {

// --- operator functions --------------------------------------------------------------------

Value fromSql(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      return Value(int64_t(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
      return Value(sqlite3_value_double(v), 6);
    case SQLITE_NULL:
      return Value::null();
    default: {
      // The text is fetched before its byte count, because sqlite3_value_text may convert the
      // value and the count has to describe the converted form. Taking the length from the count
      // and not from a terminator keeps zero bytes inside the text.
      const unsigned char* p = sqlite3_value_text(v);
      return Value(
          std::string(p ? reinterpret_cast<const char*>(p) : "", size_t(sqlite3_value_bytes(v))));
    }
  }
}

bool exactSetting(sqlite3_context* ctx) {
  auto* rt = static_cast<Runtime*>(sqlite3_user_data(ctx));
  if (!rt) rt = Runtime::current();
  return rt && rt->settings().exact;
}

// Gives a three-way result, -1, 0 or 1, so one function can serve different comparison operators
// by a test against 0. An unknown order becomes SQL NULL, which a WHERE does not take as true. A
// mismatch of types makes the running query fail instead of ranking one type before the other, as
// SQLite itself would.
void fnCmp(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (compare(fromSql(argv[0]), fromSql(argv[1]), exactSetting(ctx))) {
    case Order::Less:
      sqlite3_result_int(ctx, -1);
      break;
    case Order::Equal:
      sqlite3_result_int(ctx, 0);
      break;
    case Order::Greater:
      sqlite3_result_int(ctx, 1);
      break;
    case Order::Null:
      sqlite3_result_null(ctx);
      break;
    case Order::Mismatch:
      sqlite3_result_error(ctx, "Operator/operand type mismatch.", -1);
      break;
  }
}

void fnAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
  // NULL is tested before the types, so NULL + "a" and NULL + 1 both give NULL and not a type
  // mismatch.
  if (ta == SQLITE_NULL || tb == SQLITE_NULL) return sqlite3_result_null(ctx);
  bool textA = ta == SQLITE_TEXT || ta == SQLITE_BLOB,
       textB = tb == SQLITE_TEXT || tb == SQLITE_BLOB;
  if (textA && textB) {
    std::string s(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                  size_t(sqlite3_value_bytes(argv[0])));
    s.append(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])),
             size_t(sqlite3_value_bytes(argv[1])));
    return sqlite3_result_text(ctx, s.data(), int(s.size()), SQLITE_TRANSIENT);
  }
  // Just one side is a text here: "a" + 1 is an error, where SQLite's own + would turn the text
  // into a number.
  if (textA || textB) return sqlite3_result_error(ctx, "Operator/operand type mismatch.", -1);
  // Two integers add up as integers, so 2 + 3 stays 5; one real operand sends the sum to the
  // double branch, and 2 + 0.5 gives 2.5.
  if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER)
    return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) + sqlite3_value_int64(argv[1]));
  sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) + sqlite3_value_double(argv[1]));
}

void fnContains(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Value a = fromSql(argv[0]), b = fromSql(argv[1]);
  if (a.isNull() || b.isNull()) return sqlite3_result_null(ctx);
  if (!a.isText() || !b.isText())
    return sqlite3_result_error(ctx, "Operator/operand type mismatch.", -1);
  // The left operand is the part looked for and the right one the text searched, so "an" $
  // "banana" gives 1. An empty left text is found at position 0 and gives 1 too. The search minds
  // case and does not consult the exact setting.
  sqlite3_result_int(ctx, b.str().find(a.str()) != std::string::npos ? 1 : 0);
}

}  // namespace

namespace sql_translation {

// Functions the query engine has: SQLite's aggregates and core functions, and the host
// functions of data_session.h. Value: the result type ('?' when it follows the arguments).
const std::map<std::string, char, std::less<>>& sqlFunctions() {
  static const std::map<std::string, char, std::less<>> kFunctions = {
      {"COUNT", 'N'},        {"SUM", 'N'},      {"AVG", 'N'},    {"MIN", '?'},     {"MAX", '?'},
      {"TOTAL", 'N'},        {"COALESCE", '?'}, {"IFNULL", '?'}, {"ABS", 'N'},     {"LENGTH", 'N'},
      {"GROUP_CONCAT", 'C'}, {"UPPER", 'C'},    {"LOWER", 'C'},  {"ALLTRIM", 'C'}, {"TRIM", 'C'},
      {"RTRIM", 'C'},        {"LTRIM", 'C'},    {"LEFT", 'C'},   {"RIGHT", 'C'},   {"SUBSTR", 'C'},
      {"PADR", 'C'},         {"PADL", 'C'},     {"LEN", 'N'},    {"AT", 'N'},      {"STR", 'C'},
      {"VAL", 'N'},          {"INT", 'N'},      {"ROUND", 'N'},  {"HOUR", 'N'},    {"MINUTE", 'N'},
      {"SEC", 'N'},          {"YEAR", 'N'},     {"MONTH", 'N'},  {"DAY", 'N'},     {"TTOC", 'C'},
      {"DTOC", 'C'},         {"DTOS", 'C'},     {"CTOD", 'D'},   {"EMPTY", 'L'},   {"NVL", '?'},
      {"IIF", '?'},
  };
  return kFunctions;
}

// Folds the runtime's types into the letters that Part and sqlFunctions use. Null tells nothing
// about the type and gives '?'. A type not listed falls to 'N', so a new type that is not a number
// needs its own case here.
char typeLetter(Type t) {
  switch (t) {
    case Type::Character:
    case Type::Memo:
      return 'C';
    case Type::Date:
      return 'D';
    case Type::DateTime:
      return 'T';
    case Type::Logical:
      return 'L';
    case Type::Null:
      return '?';
    default:
      return 'N';
  }
}

std::string Translator::sqlName(const Token& t) {
  return t.kind == Tok::String ? upper(sys::justStem(t.text)) : t.upper;
}

void Translator::addSource(const std::string& written, const std::string& name,
                           const std::string& corr) {
  // A table named twice in one FROM, as in a self-join, keeps one Source and gains a second
  // correlation name, so its fields are looked up just once.
  for (Source& s : sources_)
    if (s.name == name) {
      if (!corr.empty()) s.corrs.push_back(corr);
      return;
    }
  Source s;
  s.name = name;
  if (!corr.empty()) s.corrs.push_back(corr);
  data::DataSession& ds = e_.session();
  data::QuerySource qs{name, "", ""};
  // The name is looked for in three steps: as an alias that is open, as a file that some area has
  // open, and last as a file on disk. The first two give the query an alias to read from, the last
  // one a file name.
  if (Cursor* c = ds.find(written)) {
    s.fields = c->fields();
    qs.alias = c->alias();
  } else {
    std::string full = sys::fullPath(sys::resolvePath(Cursor::tableFileName(written)));
    for (int n : ds.openAreas()) {
      Cursor* c = ds.area(n);
      if (!c->isTemporary() && sys::fullPath(c->path()) == full) {
        s.fields = c->fields();
        qs.alias = c->alias();
      }
    }
    if (qs.alias.empty()) {
      // The table is opened read-only just to learn its fields, which the translation of the
      // expressions needs. The probe ends with this block; the query gets the file name.
      data::OpenOptions o;
      o.readOnly = true;
      Error err;
      auto probe = Cursor::open(written, o, &e_.rt(), err);
      if (!probe) fail(std::move(err));
      s.fields = probe->fields();
      qs.file = written;
    }
  }
  sources_.push_back(std::move(s));
  // Each part of a UNION names its sources anew; the query makes each one once.
  for (const data::QuerySource& known : querySources)
    if (known.name == qs.name) return;
  querySources.push_back(std::move(qs));
}

// Has to run before the column list is translated, since the columns come first in the text but
// can only be resolved once the sources' fields are known.
void Translator::collectSources(size_t from, size_t stop) {
  static const std::set<std::string_view> kJoin = {"INNER", "LEFT",  "RIGHT", "FULL",
                                                   "OUTER", "CROSS", "JOIN",  "NATURAL"};
  size_t i = from + 1;
  while (i < stop) {
    while (i < stop && t_[i].kind == Tok::Name && kJoin.count(t_[i].upper)) ++i;
    if (i >= stop) break;
    if (isOp(t_[i], Op::LParen) && i + 1 < stop && isWord(t_[i + 1], "SELECT")) {
      i = derivedSource(i, stop);
    } else {
      if (t_[i].kind != Tok::Name && t_[i].kind != Tok::String)
        syntax("table name expected after FROM");
      std::string name = sqlName(t_[i]), written = t_[i].text, corr;
      ++i;
      if (i < stop && isWord(t_[i], "AS") && i + 1 < stop) {
        corr = t_[i + 1].upper;
        i += 2;
      } else if (i < stop && t_[i].kind == Tok::Name && !kJoin.count(t_[i].upper) &&
                 !kClauseWords.count(t_[i].upper)) {
        corr = t_[i++].upper;
      }
      addSource(written, name, corr);
    }
    // Passes over an ON condition up to the next source. The depth count keeps the commas of a
    // call such as INLIST(a.x, 1, 2) from being taken for the comma between two sources.
    int depth = 0;
    while (i < stop) {
      if (isOp(t_[i], Op::LParen)) ++depth;
      if (isOp(t_[i], Op::RParen)) --depth;
      if (depth == 0 &&
          (isOp(t_[i], Op::Comma) || (t_[i].kind == Tok::Name && kJoin.count(t_[i].upper))))
        break;
      ++i;
    }
    if (i < stop && isOp(t_[i], Op::Comma)) ++i;
  }
}

std::string Translator::compoundSelect() {
  size_t base = sources_.size();
  std::string out = selectCore();
  while (word("UNION")) {
    ++p_;
    bool all = word("ALL");
    if (all) ++p_;
    if (!word("SELECT")) syntax("SELECT expected after UNION");
    // The sources of the part before are dropped, so that a field here resolves against this
    // part's own FROM. params and querySources go on growing, as the parts form one query with one
    // parameter numbering.
    sources_.resize(base);
    columns_.clear();
    out += all ? " UNION ALL " : " UNION ";
    out += selectCore();
  }
  return out;
}

// Runs the translator on the tokens between the brackets, with the outer select's state moved
// aside and p_ and end_ narrowed to the subquery. A syntax error skips the restoring; it ends the
// whole translation, so the half-changed state is not used again.
size_t Translator::derivedSource(size_t i, size_t stop) {
  size_t close = closing(i);
  size_t savedP = p_, savedEnd = end_;
  std::vector<Source> outer = std::move(sources_);
  std::set<std::string> outerAliases = std::move(columnAliases_);
  std::vector<data::FieldDef> outerColumns = std::move(columns_);
  // A container that was moved from has unspecified contents, so each is emptied explicitly.
  sources_.clear();
  columnAliases_.clear();
  columns_.clear();
  p_ = i + 1;
  end_ = close;
  Derived d;
  {
    Depth guard(depth_);
    d.sql = compoundSelect();
  }
  if (p_ != close) syntax("unexpected '" + tokensText(t_, p_, p_ + 1) + "'");
  std::vector<data::FieldDef> cols = std::move(columns_);
  sources_ = std::move(outer);
  columnAliases_ = std::move(outerAliases);
  columns_ = std::move(outerColumns);
  p_ = savedP;
  end_ = savedEnd;
  size_t j = close + 1;
  if (j < stop && isWord(t_[j], "AS")) ++j;
  if (j >= stop || t_[j].kind != Tok::Name || kClauseWords.count(t_[j].upper))
    syntax("a subquery in FROM needs a name");
  d.name = t_[j].upper;
  if (sourceNamed(d.name)) syntax("the name " + t_[j].text + " is used twice in FROM");
  // Kept under the index of the opening bracket, where selectCore finds it when it writes the FROM
  // clause. Translating the subquery a second time there would bind its parameters twice.
  derived_[i] = d;
  Source src;
  src.name = d.name;
  src.fields = std::move(cols);
  sources_.push_back(std::move(src));
  return j + 1;
}

void Translator::noteColumn(std::string name, char type) {
  data::FieldDef f;
  f.name = std::move(name);
  std::optional<Type> t = type == '?' ? std::nullopt : typeFromCode(type);
  f.type = t ? *t : Type::Null;
  columns_.push_back(std::move(f));
}

std::string Translator::selectCore() {
  if (!word("SELECT")) syntax("SELECT expected");
  ++p_;
  std::string out = "SELECT ";
  if (word("DISTINCT")) out += "DISTINCT ", ++p_;
  std::string limit;
  // SQLite has no TOP, so the count waits in limit and is added at the very end: apart from
  // quoting, SELECT TOP 10 a FROM t becomes SELECT a FROM t LIMIT 10.
  if (word("TOP") && tok(p_ + 1).kind == Tok::Number) {
    limit = " LIMIT " + formatNumber(tok(p_ + 1).num, 0);
    p_ += 2;
  }
  size_t from = findWord(p_, {"FROM"});
  if (from == end_) syntax("FROM expected");
  size_t fromEnd = findWord(from + 1, {"WHERE", "GROUP", "HAVING", "ORDER", "UNION", "LIMIT"});
  collectSources(from, fromEnd);

  // Columns.
  for (bool first = true; p_ < from; first = false) {
    if (!first) {
      expectOp(Op::Comma, "','");
      out += ", ";
    }
    if (op(Op::Star)) {
      out += "*";
      ++p_;
      for (const Source& src : sources_)
        for (const data::FieldDef& f : src.fields) columns_.push_back(f);
      continue;
    }
    if (cur().kind == Tok::Name && op(Op::Dot, 1) && op(Op::Star, 2)) {
      out += data::quoteName(cur().upper) + ".*";
      if (const Source* src = sourceNamed(cur().upper))
        columns_.insert(columns_.end(), src->fields.begin(), src->fields.end());
      p_ += 3;
      continue;
    }
    // The start tells afterwards how long a column without an alias was: one name token is a
    // field, three tokens with a dot are alias.field. Another expression left unnamed, such as
    // price * 2, is not noted, so an outer select cannot refer to it.
    size_t columnStart = p_;
    Part e = orExpr();
    out += e.sql;
    if (word("AS") || (cur().kind == Tok::Name && p_ < from && !op(Op::Comma))) {
      if (word("AS")) ++p_;
      if (cur().kind != Tok::Name) syntax("column name expected after AS");
      columnAliases_.insert(cur().upper);
      out += " AS " + data::quoteName(cur().upper);
      noteColumn(cur().upper, e.type);
      ++p_;
    } else if (p_ == columnStart + 1 && t_[columnStart].kind == Tok::Name) {
      noteColumn(t_[columnStart].upper, e.type);  // a field, named by itself
    } else if (p_ == columnStart + 3 && t_[columnStart + 2].kind == Tok::Name &&
               isOp(t_[columnStart + 1], Op::Dot)) {
      noteColumn(t_[columnStart + 2].upper, e.type);  // alias.field
    }
  }
  if (p_ != from) syntax("unexpected text before FROM");

  // Sources and joins.
  ++p_;
  out += " FROM ";
  while (p_ < fromEnd) {
    const Token& t = cur();
    if (auto d = derived_.find(p_); d != derived_.end()) {
      out += " (" + d->second.sql + ") AS " + data::quoteName(d->second.name);
      p_ = closing(p_) + 1;
      if (word("AS")) ++p_;
      ++p_;  // the name
    } else if (isOp(t, Op::Comma)) {
      out += ", ";
      ++p_;
    } else if (isWord(t, "ON")) {
      ++p_;
      out += " ON " + orExpr().sql;
    } else if (t.kind == Tok::Name &&
               (t.upper == "INNER" || t.upper == "LEFT" || t.upper == "RIGHT" ||
                t.upper == "FULL" || t.upper == "OUTER" || t.upper == "CROSS" ||
                t.upper == "JOIN" || t.upper == "NATURAL")) {
      out += " " + t.upper;
      ++p_;
    } else if (t.kind == Tok::Name || t.kind == Tok::String) {
      out += " " + data::quoteName(sqlName(t));
      ++p_;
      if (word("AS")) ++p_;
      if (p_ < fromEnd && cur().kind == Tok::Name && !kClauseWords.count(cur().upper)) {
        out += " AS " + data::quoteName(cur().upper);
        ++p_;
      }
    } else {
      syntax("unexpected text in FROM");
    }
  }
  // The clauses are tried once each in this order; one out of place, such as GROUP BY after
  // HAVING, is left unread and ends in the syntax error below.
  if (word("WHERE")) {
    ++p_;
    out += " WHERE " + orExpr().sql;
  }
  if (word("GROUP") && word("BY", 1)) {
    p_ += 2;
    out += " GROUP BY " + exprList(false);
  }
  if (word("HAVING")) {
    ++p_;
    out += " HAVING " + orExpr().sql;
  }
  if (word("ORDER") && word("BY", 1)) {
    p_ += 2;
    out += " ORDER BY " + exprList(true);
  }
  if (p_ < end_ && !op(Op::RParen) && !word("UNION"))
    syntax("unexpected '" + tokensText(t_, p_, p_ + 1) + "'");
  return out + limit;
}

std::string Translator::exprList(bool ordering) {
  std::string out;
  for (bool first = true;; first = false) {
    if (!first) out += ", ";
    out += orExpr().sql;
    if (ordering && (word("ASC") || word("DESC"))) out += " " + cur().upper, ++p_;
    if (!op(Op::Comma)) break;
    ++p_;
  }
  return out;
}

}  // namespace sql_translation

using sql_translation::SqlFail;
using sql_translation::Translator;

bool translateSelect(TableEngine& e, StatementContext& ctx, const std::vector<Token>& tokens,
                     size_t from, size_t to, data::Query& q, Error& err) {
  Translator tr(e, ctx, tokens);
  try {
    // select throws before q.sql is assigned, so a failed translation leaves q as it was.
    q.sql = tr.select(from, to);
  } catch (SqlFail& f) {
    err = std::move(f.error);
    return false;
  }
  q.params = std::move(tr.params);
  q.sources = std::move(tr.querySources);
  return true;
}

// rt is handed over as user data with no destructor, so the connection does not own it and the
// runtime has to outlive it. SQLITE_DETERMINISTIC lets SQLite compute a call with constant
// arguments once per statement, so a change of the exact setting while a query runs may go
// unnoticed.
bool registerOperatorFunctions(sqlite3* db, Runtime* rt) {
  int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  return sqlite3_create_function_v2(db, "HOST_CMP", 2, flags, rt, fnCmp, nullptr, nullptr,
                                    nullptr) == SQLITE_OK &&
         sqlite3_create_function_v2(db, "HOST_ADD", 2, flags, rt, fnAdd, nullptr, nullptr,
                                    nullptr) == SQLITE_OK &&
         sqlite3_create_function_v2(db, "HOST_CONTAINS", 2, flags, rt, fnContains, nullptr, nullptr,
                                    nullptr) == SQLITE_OK;
}

}  // namespace host::lang::tables
