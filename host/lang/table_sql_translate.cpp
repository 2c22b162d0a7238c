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
#include "host/sys/path.h"

namespace host::lang::tables {
namespace {

using data::Cursor;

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
  if (textA || textB) return sqlite3_result_error(ctx, "Operator/operand type mismatch.", -1);
  if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER)
    return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) + sqlite3_value_int64(argv[1]));
  sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) + sqlite3_value_double(argv[1]));
}

void fnContains(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Value a = fromSql(argv[0]), b = fromSql(argv[1]);
  if (a.isNull() || b.isNull()) return sqlite3_result_null(ctx);
  if (!a.isText() || !b.isText())
    return sqlite3_result_error(ctx, "Operator/operand type mismatch.", -1);
  sqlite3_result_int(ctx, b.str().find(a.str()) != std::string::npos ? 1 : 0);
}

// --- translation ---------------------------------------------------------------------------

struct SqlFail {
  Error error;
};
[[noreturn]] void fail(Error e) { throw SqlFail{std::move(e)}; }
[[noreturn]] void syntax(const std::string& what) {
  fail(data::dataError(kErrSyntax, "SQL: " + what + "."));
}

bool isOp(const Token& t, Op op) { return t.kind == Tok::Op && t.op == op; }
bool isWord(const Token& t, std::string_view w) { return t.kind == Tok::Name && t.upper == w; }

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

struct Part {
  std::string sql;
  char type = '?';
  bool constant = false;  // reads no field: the language can evaluate it whole
};

struct Source {
  std::string name;                // upper, as the SQL names it
  std::vector<std::string> corrs;  // its correlation names, upper (a self-join has two)
  data::FieldList fields;
};

const std::set<std::string_view> kClauseWords = {
    "FROM",  "WHERE", "GROUP", "HAVING", "ORDER", "INTO", "UNION", "JOIN", "INNER", "LEFT",
    "RIGHT", "FULL",  "OUTER", "CROSS",  "ON",    "AS",   "ASC",   "DESC", "BY",    "LIMIT"};

class Translator {
 public:
  Translator(TableEngine& e, StatementContext& ctx, std::vector<Token> t)
      : e_(e), ctx_(ctx), t_(std::move(t)) {}

  std::vector<Value> params;
  std::vector<data::QuerySource> querySources;

  const std::vector<Token>& tokens() const { return t_; }

  // SELECT ... over tokens [p, end): the SQL text.
  std::string select(size_t p, size_t end) {
    p_ = p;
    end_ = end;
    std::string sql = compoundSelect();
    if (p_ < end_) syntax("unexpected '" + tokensText(t_, p_, p_ + 1) + "'");
    return sql;
  }

 private:
  const Token& tok(size_t i) const {
    static const Token kEnd;
    return i < end_ ? t_[i] : kEnd;
  }
  const Token& cur() const { return tok(p_); }
  bool word(std::string_view w, size_t ahead = 0) const { return isWord(tok(p_ + ahead), w); }
  bool op(Op o, size_t ahead = 0) const { return isOp(tok(p_ + ahead), o); }
  void expectOp(Op o, const char* what) {
    if (!op(o)) syntax(std::string(what) + " expected");
    ++p_;
  }
  // Index of the token closing the bracket at i.
  size_t closing(size_t i) const {
    int depth = 0;
    for (size_t j = i; j < end_; ++j) {
      if (isOp(t_[j], Op::LParen) || isOp(t_[j], Op::LBracket)) ++depth;
      if ((isOp(t_[j], Op::RParen) || isOp(t_[j], Op::RBracket)) && --depth == 0) return j;
    }
    syntax("unbalanced parentheses");
  }
  // The first depth-0 token in [from, end_) that is one of words, or end_.
  size_t findWord(size_t from, std::initializer_list<std::string_view> words) const {
    int depth = 0;
    for (size_t j = from; j < end_; ++j) {
      if (isOp(t_[j], Op::LParen)) ++depth;
      if (isOp(t_[j], Op::RParen)) --depth;
      if (depth == 0 && t_[j].kind == Tok::Name)
        for (std::string_view w : words)
          if (t_[j].upper == w) return j;
    }
    return end_;
  }

  Part bind(Value v) {
    if (v.isObject() || v.isArray()) fail(makeError(kErrTypeMismatch));
    char type = typeLetter(v.type());
    params.push_back(std::move(v));
    // Numbered, so that a part written twice (BETWEEN, INLIST) binds the same value.
    return {"?" + std::to_string(params.size()), type, true};
  }

  // Replaces a field-free expression over tokens [from, p_) (whose parameters start at
  // firstParam) by its value as the language computes it: DATE() - 30, lcA + lcB, -lnX.
  Part fold(size_t from, size_t firstParam) {
    params.resize(firstParam);
    Value v;
    Error err;
    if (!e_.evalText(tokensText(t_, from, p_), v, err)) fail(std::move(err));
    return bind(std::move(v));
  }

  const data::FieldDef* fieldOf(const Source& s, std::string_view name) const {
    int i = data::findField(s.fields, name);
    return i < 0 ? nullptr : &s.fields[size_t(i)];
  }
  const Source* sourceNamed(std::string_view u) const {
    for (const Source& s : sources_)
      if (s.name == u || std::find(s.corrs.begin(), s.corrs.end(), u) != s.corrs.end()) return &s;
    return nullptr;
  }
  const data::FieldDef* anyField(std::string_view u) const {
    for (const Source& s : sources_)
      if (const data::FieldDef* f = fieldOf(s, u)) return f;
    return nullptr;
  }

  // A source written as a name (an alias or a table file) or as a text (a file path, named in
  // the SQL by its stem).
  static std::string sqlName(const Token& t) {
    return t.kind == Tok::String ? upper(sys::justStem(t.text)) : t.upper;
  }

  void addSource(const std::string& written, const std::string& name, const std::string& corr) {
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

  // Reads the sources of the FROM clause at from (the FROM token) without translating.
  void collectSources(size_t from, size_t stop) {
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

  // select [UNION [ALL] select ...]: each part names its own sources; an ORDER BY of the last
  // part orders the whole result, as SQLite reads it.
  std::string compoundSelect() {
    size_t base = sources_.size();
    std::string out = selectCore();
    while (word("UNION")) {
      ++p_;
      bool all = word("ALL");
      if (all) ++p_;
      if (!word("SELECT")) syntax("SELECT expected after UNION");
      sources_.resize(base);
      columns_.clear();
      out += all ? " UNION ALL " : " UNION ";
      out += selectCore();
    }
    return out;
  }

  // A subquery in FROM, `(SELECT ...) [AS] name`, at i: translated at once (its parameters
  // come before the outer query's, which their numbers allow), its result columns becoming the
  // fields of the source name. Returns the index after it.
  size_t derivedSource(size_t i, size_t stop) {
    size_t close = closing(i);
    size_t savedP = p_, savedEnd = end_;
    std::vector<Source> outer = std::move(sources_);
    std::set<std::string> outerAliases = std::move(columnAliases_);
    std::vector<data::FieldDef> outerColumns = std::move(columns_);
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
    derived_[i] = d;
    Source src;
    src.name = d.name;
    src.fields = std::move(cols);
    sources_.push_back(std::move(src));
    return j + 1;
  }

  // Records a result column of the running select, for a subquery in FROM.
  void noteColumn(std::string name, char type) {
    data::FieldDef f;
    f.name = std::move(name);
    std::optional<Type> t = type == '?' ? std::nullopt : typeFromCode(type);
    f.type = t ? *t : Type::Null;
    columns_.push_back(std::move(f));
  }

  std::string selectCore() {
    if (!word("SELECT")) syntax("SELECT expected");
    ++p_;
    std::string out = "SELECT ";
    if (word("DISTINCT")) out += "DISTINCT ", ++p_;
    std::string limit;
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

  std::string exprList(bool ordering) {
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

  bool orWord() const { return op(Op::Or) || word("OR"); }
  bool andWord() const { return op(Op::And) || word("AND"); }
  bool notWord(size_t ahead = 0) const { return op(Op::Not, ahead) || word("NOT", ahead); }

  Part orExpr() {
    size_t from = p_, firstParam = params.size();
    Part l = andExpr();
    bool allConstant = l.constant, combined = false;
    while (orWord()) {
      ++p_;
      Part r = andExpr();
      allConstant = allConstant && r.constant;
      combined = true;
      l = {"(" + l.sql + " OR " + r.sql + ")", 'L'};
    }
    if (combined && allConstant) return fold(from, firstParam);
    return l;
  }
  Part andExpr() {
    size_t from = p_, firstParam = params.size();
    Part l = notExpr();
    bool allConstant = l.constant, combined = false;
    while (andWord()) {
      ++p_;
      Part r = notExpr();
      allConstant = allConstant && r.constant;
      combined = true;
      l = {"(" + l.sql + " AND " + r.sql + ")", 'L'};
    }
    if (combined && allConstant) return fold(from, firstParam);
    return l;
  }
  Part notExpr() {
    Depth guard(depth_);
    if (notWord()) {
      size_t from = p_, firstParam = params.size();
      ++p_;
      Part x = notExpr();
      if (x.constant) return fold(from, firstParam);
      return {"(NOT " + x.sql + ")", 'L'};
    }
    return cmpExpr();
  }

  static bool textual(const Part& a, const Part& b) {
    return a.type == 'C' || b.type == 'C' || a.type == '?' || b.type == '?';
  }

  Part cmpExpr() {
    size_t from = p_, firstParam = params.size();
    compared_ = false;
    Part l = compare();
    return compared_ && l.constant ? fold(from, firstParam) : l;
  }

  // Sets compared_ when it compared (so that cmpExpr folds a comparison of constants only).
  Part compare() {
    Part l = addExpr();
    compared_ = false;
    const Token& t = cur();
    if (t.kind == Tok::Op) {
      const char* sqlOp = nullptr;
      switch (t.op) {
        case Op::Eq:
          sqlOp = "=";
          break;
        case Op::Ne:
          sqlOp = "<>";
          break;
        case Op::Lt:
          sqlOp = "<";
          break;
        case Op::Gt:
          sqlOp = ">";
          break;
        case Op::Le:
          sqlOp = "<=";
          break;
        case Op::Ge:
          sqlOp = ">=";
          break;
        case Op::EqEq: {
          ++p_;
          Part r = addExpr();
          compared_ = true;
          return {"(" + l.sql + " = " + r.sql + ")", 'L', l.constant && r.constant};
        }
        case Op::Dollar: {
          ++p_;
          Part r = addExpr();
          compared_ = true;
          return {"HOST_CONTAINS(" + l.sql + ", " + r.sql + ")", 'L', l.constant && r.constant};
        }
        default:
          break;
      }
      if (sqlOp) {
        ++p_;
        Part r = addExpr();
        bool constant = l.constant && r.constant;
        compared_ = true;
        if (textual(l, r))
          return {"(HOST_CMP(" + l.sql + ", " + r.sql + ") " + sqlOp + " 0)", 'L', constant};
        return {"(" + l.sql + " " + sqlOp + " " + r.sql + ")", 'L', constant};
      }
    }
    bool negate = false;
    if (notWord() && (word("IN", 1) || word("LIKE", 1) || word("BETWEEN", 1))) {
      negate = true;
      ++p_;
    }
    std::string no = negate ? "NOT " : "";
    if (word("LIKE")) {
      ++p_;
      Part r = addExpr();
      return {"(" + l.sql + " " + no + "LIKE " + r.sql + ")", 'L'};
    }
    if (word("BETWEEN")) {
      ++p_;
      Part a = addExpr();
      if (!andWord()) syntax("AND expected in BETWEEN");
      ++p_;
      Part b = addExpr();
      return {"(" + l.sql + " " + no + "BETWEEN " + a.sql + " AND " + b.sql + ")", 'L'};
    }
    if (word("IN")) {
      ++p_;
      if (!op(Op::LParen)) syntax("'(' expected after IN");
      if (word("SELECT", 1)) return {"(" + l.sql + " " + no + "IN " + subquery().sql + ")", 'L'};
      ++p_;
      std::string list;
      for (bool first = true;; first = false) {
        if (!first) list += ", ";
        list += orExpr().sql;
        if (!op(Op::Comma)) break;
        ++p_;
      }
      expectOp(Op::RParen, "')'");
      return {"(" + l.sql + " " + no + "IN (" + list + "))", 'L'};
    }
    if (word("IS")) {
      ++p_;
      std::string what = " IS ";
      if (notWord()) what += "NOT ", ++p_;
      if (!word("NULL") && cur().kind != Tok::Null) syntax("NULL expected after IS");
      ++p_;
      return {"(" + l.sql + what + "NULL)", 'L'};
    }
    return l;
  }

  Part addExpr() {
    size_t from = p_, firstParam = params.size();
    Part l = mulExpr();
    bool allConstant = l.constant, combined = false;
    while (op(Op::Plus) || op(Op::Minus)) {
      bool plus = op(Op::Plus);
      ++p_;
      Part r = mulExpr();
      allConstant = allConstant && r.constant;
      combined = true;
      // Dates move by days and date-times by seconds, in their stored text form.
      if ((l.type == 'D' || l.type == 'T') && r.type == 'N') {
        std::string unit = l.type == 'D' ? " days" : " seconds";
        std::string fn = l.type == 'D' ? "DATE(" : "DATETIME(";
        l = {fn + l.sql + ", printf('%+d', " + (plus ? "" : "-") + "(" + r.sql + ")) || '" + unit +
                 "')",
             l.type};
      } else if (!plus && (l.type == 'D' || l.type == 'T') && l.type == r.type) {
        l = {"ROUND((JULIANDAY(" + l.sql + ") - JULIANDAY(" + r.sql + "))" +
                 (l.type == 'T' ? " * 86400" : "") + ")",
             'N'};
      } else if (!plus)
        l = {"(" + l.sql + " - " + r.sql + ")", 'N'};
      else if (l.type == 'N' && r.type == 'N')
        l = {"(" + l.sql + " + " + r.sql + ")", 'N'};
      else if (l.type == 'C' && r.type == 'C')
        l = {"(" + l.sql + " || " + r.sql + ")", 'C'};
      else
        l = {"HOST_ADD(" + l.sql + ", " + r.sql + ")", l.type == 'C' || r.type == 'C' ? 'C' : '?'};
    }
    if (combined && allConstant) return fold(from, firstParam);
    return l;
  }
  Part mulExpr() {
    size_t from = p_, firstParam = params.size();
    Part l = unary();
    bool allConstant = l.constant, combined = false;
    while (op(Op::Star) || op(Op::Slash) || op(Op::Percent)) {
      Op o = cur().op;
      ++p_;
      Part r = unary();
      allConstant = allConstant && r.constant;
      combined = true;
      if (o == Op::Slash)
        l = {"(" + l.sql + " * 1.0 / " + r.sql + ")", 'N'};
      else
        l = {"(" + l.sql + (o == Op::Star ? " * " : " % ") + r.sql + ")", 'N'};
    }
    if (combined && allConstant) return fold(from, firstParam);
    return l;
  }
  Part unary() {
    Depth guard(depth_);
    if (op(Op::Minus)) {
      size_t from = p_, firstParam = params.size();
      ++p_;
      Part x = unary();
      if (x.constant) return fold(from, firstParam);
      return {"(-" + x.sql + ")", 'N'};
    }
    if (op(Op::Plus)) {
      ++p_;
      return unary();
    }
    return primary();
  }

  Part subquery() {
    // At '(' SELECT ... ')'.
    size_t close = closing(p_);
    size_t savedEnd = end_;
    ++p_;
    end_ = close;
    std::string inner = compoundSelect();
    end_ = savedEnd;
    p_ = close + 1;
    return {"(" + inner + ")", '?'};
  }

  // A variable, m.var, array element or object member chain from p_, evaluated by the language.
  Part hostValue() {
    size_t q = p_ + 1;
    for (;;) {
      if (isOp(tok(q), Op::Dot) && tok(q + 1).kind == Tok::Name)
        q += 2;
      else if (isOp(tok(q), Op::LBracket) || isOp(tok(q), Op::LParen))
        q = closing(q) + 1;
      else
        break;
    }
    std::string text = tokensText(t_, p_, q);
    p_ = q;
    Value v;
    Error err;
    if (!e_.evalText(text, v, err)) fail(std::move(err));
    return bind(std::move(v));
  }

  // Nesting of parentheses, subqueries and unary operators, limited as the language's parser
  // limits expressions, so that no text can exhaust the stack.
  struct Depth {
    int& d;
    explicit Depth(int& depth) : d(depth) {
      if (++d > 200) syntax("expression nested too deeply");
    }
    ~Depth() { --d; }
  };

  Part primary() {
    Depth guard(depth_);
    const Token& t = cur();
    switch (t.kind) {
      case Tok::Number:
        ++p_;
        return {formatNumber(t.num, t.decimals), 'N', true};
      case Tok::String:
        ++p_;
        return bind(Value(t.text));
      case Tok::Date: {
        ++p_;
        Value v;
        Error err;
        if (!e_.evalText("{" + t.text + "}", v, err)) fail(std::move(err));
        return bind(std::move(v));
      }
      case Tok::True:
        ++p_;
        return {"1", 'L'};
      case Tok::False:
        ++p_;
        return {"0", 'L'};
      case Tok::Null:
        ++p_;
        return {"NULL", '?'};
      case Tok::Op:
        if (t.op == Op::LParen) {
          if (word("SELECT", 1)) return subquery();
          ++p_;
          Part inner = orExpr();
          expectOp(Op::RParen, "')'");
          return {"(" + inner.sql + ")", inner.type, inner.constant};
        }
        syntax("unexpected '" + tokensText(t_, p_, p_ + 1) + "'");
      case Tok::Name:
        break;
      case Tok::End:
        syntax("expression expected");
    }
    const std::string& u = t.upper;
    if (u == "NULL") {
      ++p_;
      return {"NULL", '?'};
    }
    if (op(Op::LParen, 1)) {
      if (const Value* v = ctx_.variable(u); v && v->isArray()) return hostValue();
      auto fn = sqlFunctions().find(u);
      if (fn != sqlFunctions().end()) return call(fn->first, fn->second);
      if (u == "BETWEEN" || u == "INLIST" || u == "ISNULL" || u == "LIKE") return comparingCall(u);
      // A host function: allowed when it reads no field, then evaluated once as a value.
      size_t close = closing(p_ + 1);
      for (size_t j = p_ + 2; j < close; ++j)
        if (t_[j].kind == Tok::Name && !isOp(tok(j + 1), Op::LParen) && !isOp(t_[j - 1], Op::Dot) &&
            (anyField(t_[j].upper) || (isOp(tok(j + 1), Op::Dot) && sourceNamed(t_[j].upper))))
          fail(data::dataError(data::kErrQuery,
                               "Function " + t.text + "() cannot be used on fields in a query.",
                               t.text));
      return hostValue();
    }
    if (op(Op::Dot, 1) && tok(p_ + 2).kind == Tok::Name) {
      if (u == "M") return hostValue();
      if (const Source* s = sourceNamed(u)) {
        const Token& f = tok(p_ + 2);
        const data::FieldDef* fd = fieldOf(*s, f.upper);
        if (!fd)
          fail(data::dataError(data::kErrFieldNotFound,
                               "Field '" + f.text + "' is not found in " + t.text + ".", f.text));
        p_ += 3;
        return {data::quoteName(u) + "." + data::quoteName(fd->name), typeLetter(fd->type)};
      }
      return hostValue();
    }
    if (const data::FieldDef* f = anyField(u)) {
      ++p_;
      return {data::quoteName(f->name), typeLetter(f->type)};
    }
    if (columnAliases_.count(u)) {
      ++p_;
      return {data::quoteName(u), '?'};
    }
    if (const Value* v = ctx_.variable(u); v && !v->isArray()) {
      ++p_;
      return bind(*v);
    }
    if (kClauseWords.count(u) || u == "SELECT") syntax("unexpected " + u);
    return hostValue();
  }

  // BETWEEN(x, lo, hi), INLIST(x, a, ...) and ISNULL(x) with the language's comparisons.
  Part comparingCall(const std::string& name) {
    size_t from = p_, firstParam = params.size();
    p_ += 2;
    std::vector<Part> args;
    bool constant = true;
    for (;;) {
      args.push_back(orExpr());
      constant = constant && args.back().constant;
      if (!op(Op::Comma)) break;
      ++p_;
    }
    expectOp(Op::RParen, "')'");
    if (constant) return fold(from, firstParam);
    auto cmp = [&](const Part& a, const Part& b, const char* op) {
      if (textual(a, b)) return "HOST_CMP(" + a.sql + ", " + b.sql + ") " + op + " 0";
      return a.sql + " " + op + " " + b.sql;
    };
    if (name == "LIKE") {
      // LIKE(pattern, text): * and ? as wildcards, case and trailing blanks as the language
      // has them; the pattern is a value, turned into a GLOB pattern with '[' made literal.
      if (args.size() != 2) syntax("LIKE takes two arguments");
      if (!args[0].constant)
        fail(data::dataError(data::kErrQuery,
                             "LIKE() needs a pattern that reads no field in a query.", "LIKE"));
      // A field-free pattern is one parameter (folded), the first of this call.
      if (args[0].sql.empty() || args[0].sql[0] != '?' || firstParam >= params.size())
        syntax("LIKE pattern");
      Value pattern = params[firstParam];
      if (!pattern.isText()) fail(makeError(kErrInvalidArgument, "LIKE"));
      std::string glob;
      for (char ch : trimRight(pattern.str()))
        glob += ch == '[' ? std::string("[[]") : std::string(1, ch);
      params[firstParam] = Value(glob);
      return {"(RTRIM(" + args[1].sql + ") GLOB " + args[0].sql + ")", 'L'};
    }
    if (name == "ISNULL") {
      if (args.size() != 1) syntax("ISNULL takes one argument");
      return {"(" + args[0].sql + " IS NULL)", 'L'};
    }
    if (name == "BETWEEN") {
      if (args.size() != 3) syntax("BETWEEN takes three arguments");
      return {"(" + cmp(args[0], args[1], ">=") + " AND " + cmp(args[0], args[2], "<=") + ")", 'L'};
    }
    if (args.size() < 2) syntax("INLIST takes two or more arguments");
    std::string out = "(";
    for (size_t i = 1; i < args.size(); ++i)
      out += (i > 1 ? " OR " : "") + cmp(args[0], args[i], "=");
    return {out + ")", 'L'};
  }

  Part call(const std::string& name, char type) {
    std::string out = (name == "LEFT" || name == "RIGHT") ? data::quoteName(name) : name;
    p_ += 2;
    out += "(";
    if (op(Op::Star)) {
      out += "*";
      ++p_;
    } else if (!op(Op::RParen)) {
      if (word("DISTINCT")) out += "DISTINCT ", ++p_;
      for (bool first = true;; first = false) {
        if (!first) out += ", ";
        Part a = orExpr();
        if (first && type == '?') type = a.type;
        out += a.sql;
        if (!op(Op::Comma)) break;
        ++p_;
      }
    }
    expectOp(Op::RParen, "')'");
    return {out + ")", type};
  }

  TableEngine& e_;
  StatementContext& ctx_;
  std::vector<Token> t_;
  size_t p_ = 0, end_ = 0;
  std::vector<Source> sources_;
  struct Derived {
    std::string sql, name;
  };
  std::map<size_t, Derived> derived_;    // subqueries in FROM, by the index of their '('
  std::vector<data::FieldDef> columns_;  // result columns of the select being translated
  std::set<std::string> columnAliases_;
  bool compared_ = false;
  int depth_ = 0;
};

}  // namespace

bool translateSelect(TableEngine& e, StatementContext& ctx, const std::vector<Token>& tokens,
                     size_t from, size_t to, data::Query& q, Error& err) {
  Translator tr(e, ctx, tokens);
  try {
    q.sql = tr.select(from, to);
  } catch (SqlFail& f) {
    err = std::move(f.error);
    return false;
  }
  q.params = std::move(tr.params);
  q.sources = std::move(tr.querySources);
  return true;
}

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
