// The translator of the language's SELECT into SQLite SQL: the select and its sources in
// table_sql_translate.cpp, expressions in table_sql_expressions.cpp. A failure is thrown inside
// the translator as SqlFail and returned as a host error by translateSelect.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/text.h"
#include "host/data/data_errors.h"
#include "host/lang/table_engine_impl.h"
#include "host/sys/path.h"

namespace host::lang::tables::sql_translation {

using data::Cursor;

struct SqlFail {
  Error error;
};
[[noreturn]] inline void fail(Error e) { throw SqlFail{std::move(e)}; }
[[noreturn]] inline void syntax(const std::string& what) {
  fail(data::dataError(kErrSyntax, "SQL: " + what + "."));
}

inline bool isOp(const Token& t, Op op) { return t.kind == Tok::Op && t.op == op; }
inline bool isWord(const Token& t, std::string_view w) {
  return t.kind == Tok::Name && t.upper == w;
}

// Functions the query engine has: SQLite's aggregates and core functions, and the host
// functions of data_session.h. Value: the result type ('?' when it follows the arguments).
const std::map<std::string, char, std::less<>>& sqlFunctions();
char typeLetter(Type t);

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

inline const std::set<std::string_view> kClauseWords = {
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
  static std::string sqlName(const Token& t);

  void addSource(const std::string& written, const std::string& name, const std::string& corr);

  // Reads the sources of the FROM clause at from (the FROM token) without translating.
  void collectSources(size_t from, size_t stop);

  // select [UNION [ALL] select ...]: each part names its own sources; an ORDER BY of the last
  // part orders the whole result, as SQLite reads it.
  std::string compoundSelect();

  // A subquery in FROM, `(SELECT ...) [AS] name`, at i: translated at once (its parameters
  // come before the outer query's, which their numbers allow), its result columns becoming the
  // fields of the source name. Returns the index after it.
  size_t derivedSource(size_t i, size_t stop);

  // Records a result column of the running select, for a subquery in FROM.
  void noteColumn(std::string name, char type);

  std::string selectCore();

  std::string exprList(bool ordering);

  bool orWord() const { return op(Op::Or) || word("OR"); }
  bool andWord() const { return op(Op::And) || word("AND"); }
  bool notWord(size_t ahead = 0) const { return op(Op::Not, ahead) || word("NOT", ahead); }
  Part orExpr();

  Part andExpr();

  Part notExpr();

  static bool textual(const Part& a, const Part& b);

  Part cmpExpr();

  // Sets compared_ when it compared (so that cmpExpr folds a comparison of constants only).
  Part compare();

  Part addExpr();

  Part mulExpr();

  Part unary();

  Part subquery();

  // A variable, m.var, array element or object member chain from p_, evaluated by the language.
  Part hostValue();

  // Nesting of parentheses, subqueries and unary operators, limited as the language's parser
  // limits expressions, so that no text can exhaust the stack.
  struct Depth {
    int& d;
    explicit Depth(int& depth) : d(depth) {
      if (++d > 200) syntax("expression nested too deeply");
    }
    ~Depth() { --d; }
  };

  Part primary();

  // BETWEEN(x, lo, hi), INLIST(x, a, ...) and ISNULL(x) with the language's comparisons.
  Part comparingCall(const std::string& name);

  Part call(const std::string& name, char type);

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

}  // namespace host::lang::tables::sql_translation
