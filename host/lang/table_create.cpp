// CREATE TABLE | CURSOR name (field type[(width[, decimals])] [NULL | NOT NULL], ...).
#include "host/core/text.h"
#include "host/data/data_errors.h"
#include "host/lang/table_engine_impl.h"
#include "host/sys/path.h"

namespace host::lang::tables {
namespace {

// Carries out CREATE TABLE and CREATE CURSOR in one left-to-right walk over the statement's
// tokens. The name comes first, as a quoted text, a parenthesised expression or a bare path; then
// each field definition is read, checked and added to a list. The data session is asked to create
// the table once the whole field list has been accepted, so a syntax error leaves no table behind.
// Failures are reported by filling err and returning false.
bool isOp(const Token& t, Op op) { return t.kind == Tok::Op && t.op == op; }

// Matches the upper-cased type word as a whole, so a short and a long spelling such as N and
// NUMERIC give the same Type. An unknown word gives nullopt, which the caller turns into a field
// definition error.
std::optional<Type> fieldType(const std::string& u) {
  static const std::pair<const char*, Type> kTypes[] = {
      {"C", Type::Character},
      {"CHAR", Type::Character},
      {"CHARACTER", Type::Character},
      {"VARCHAR", Type::Character},
      {"N", Type::Numeric},
      {"NUMERIC", Type::Numeric},
      {"DECIMAL", Type::Numeric},
      {"F", Type::Float},
      {"FLOAT", Type::Float},
      {"I", Type::Integer},
      {"INT", Type::Integer},
      {"INTEGER", Type::Integer},
      {"L", Type::Logical},
      {"LOGICAL", Type::Logical},
      {"D", Type::Date},
      {"DATE", Type::Date},
      {"T", Type::DateTime},
      {"DATETIME", Type::DateTime},
      {"M", Type::Memo},
      {"MEMO", Type::Memo},
      {"Y", Type::Currency},
      {"CURRENCY", Type::Currency},
      {"B", Type::Double},
      {"DOUBLE", Type::Double},
  };
  for (const auto& [n, t] : kTypes)
    if (u == n) return t;
  return std::nullopt;
}

Error syntax(std::string what) { return makeError(kErrSyntax, "CREATE: " + what); }

}  // namespace

bool TableEngine::createStatement(const TableStmt& s, StatementContext&, Error& err) {
  const auto& t = s.tokens;
  if (t.size() < 3 || t[1].kind != Tok::Name)
    return err = syntax("TABLE or CURSOR expected"), false;
  bool cursor = isKeyword(t[1], "CURSOR");
  if (!cursor && !isKeyword(t[1], "TABLE") && t[1].upper != "DBF")
    return err = syntax("TABLE or CURSOR expected"), false;
  size_t i = 2;
  std::string name;
  if (t[i].kind == Tok::String) {
    name = t[i++].text;
  } else if (isOp(t[i], Op::LParen)) {
    // (expression) naming the table, then the field list.
    int depth = 0;
    // j stops on the parenthesis that closes the name expression. In CREATE TABLE (x) (a C(5))
    // that is token 4, so list becomes 5. If nothing closes it, j ends at t.size() and the check
    // on list fails.
    size_t j = i;
    for (; j < t.size(); ++j) {
      if (isOp(t[j], Op::LParen)) ++depth;
      if (isOp(t[j], Op::RParen) && --depth == 0) break;
    }
    size_t list = j + 1;
    if (!cursor && list < t.size() && isKeyword(t[list], "FREE")) ++list;
    // Asking for a second parenthesis before evaluating catches a statement without a name, such
    // as CREATE CURSOR (a C(5)), whose field list would otherwise be evaluated as an expression.
    if (list >= t.size() || !isOp(t[list], Op::LParen)) return err = syntax("name expected"), false;
    Value v;
    if (!evalText(tokensText(t, i, j + 1), v, err)) return false;
    if (!v.isText()) return err = makeError(kErrTypeMismatch), false;
    name = std::string(trim(v.str()));
    i = j + 1;
  } else if (t[i].kind == Tok::Name) {
    // A path written as is runs up to the field list.
    size_t col = size_t(t[i].col - 1);
    // A bare path can span several tokens, so it is cut from the source text instead of being
    // rebuilt from them. Token columns count from 1 and col from 0. If the text at col is not the
    // token's, the token alone becomes the name.
    size_t open = s.text.find('(', col);
    if (col < s.text.size() && s.text.compare(col, t[i].text.size(), t[i].text) == 0 &&
        open != std::string::npos) {
      size_t first = i;
      while (i < t.size() && !isOp(t[i], Op::LParen)) ++i;
      // FREE before the field list says the table belongs to no database; it is no part of the
      // file's name.
      size_t end = open;
      // At least two tokens are needed, so that a table itself called FREE keeps its name: in
      // CREATE TABLE free (...) i - first is 1.
      if (i - first >= 2 && isKeyword(t[i - 1], "FREE")) end = size_t(t[i - 1].col - 1);
      name = std::string(trim(std::string_view(s.text).substr(col, end - col)));
    } else {
      name = t[i++].text;
    }
  } else {
    return err = syntax("name expected"), false;
  }
  // After a quoted or parenthesised name FREE is still ahead; the loop over a bare path has
  // already stepped past it.
  if (!cursor && i < t.size() && isKeyword(t[i], "FREE")) ++i;
  if (i >= t.size() || !isOp(t[i], Op::LParen)) return err = syntax("field list expected"), false;
  ++i;
  data::FieldList fields;
  while (i < t.size() && !isOp(t[i], Op::RParen)) {
    if (t[i].kind != Tok::Name) return err = syntax("field name expected"), false;
    data::FieldDef f;
    f.name = t[i++].text;
    if (i >= t.size() || t[i].kind != Tok::Name)
      return err = syntax("type of field " + f.name + " expected"), false;
    auto type = fieldType(t[i].upper);
    if (!type)
      return err = data::dataError(data::kErrFieldDefinition,
                                   "Field type '" + t[i].text + "' is not valid.", t[i].text),
             false;
    f.type = *type;
    ++i;
    bool widthGiven = false;
    if (i < t.size() && isOp(t[i], Op::LParen)) {
      if (++i >= t.size() || t[i].kind != Tok::Number) return err = syntax("width expected"), false;
      f.width = saturatingInt(t[i++].num);
      widthGiven = true;
      if (i < t.size() && isOp(t[i], Op::Comma)) {
        if (++i >= t.size() || t[i].kind != Tok::Number)
          return err = syntax("decimals expected"), false;
        f.decimals = saturatingInt(t[i++].num);
      }
      if (i >= t.size() || !isOp(t[i], Op::RParen)) return err = syntax("')' expected"), false;
      ++i;
    }
    if (f.type == Type::Character && !widthGiven)
      return err = syntax("field " + f.name + " needs a width"), false;
    // The one number given for a double field counts as its decimals, so B(4) gets decimals 4.
    if (f.type == Type::Double && widthGiven) f.decimals = f.width;
    while (i < t.size() && t[i].kind == Tok::Name) {
      if (t[i].upper == "NULL")
        f.nullable = true;
      else if (t[i].upper == "NOT" && i + 1 < t.size() && t[i + 1].upper == "NULL")
        f.nullable = false, ++i;
      else
        return err = syntax("unexpected '" + t[i].text + "'"), false;
      ++i;
    }
    if (i < t.size() && t[i].kind == Tok::Null) f.nullable = true, ++i;  // .NULL. written for NULL
    // NOT may also arrive as an operator token instead of a name; both tokens are then skipped.
    if (i < t.size() && t[i].kind == Tok::Op && t[i].op == Op::Not && i + 1 < t.size() &&
        t[i + 1].upper == "NULL")
      i += 2;
    // Runs after the width, decimals and null options are all known, and a rejected definition
    // ends the statement before anything is created.
    if (!data::normaliseField(f, err)) return false;
    fields.push_back(std::move(f));
    if (i < t.size() && isOp(t[i], Op::Comma)) ++i;
  }
  if (i >= t.size()) return err = syntax("')' expected"), false;
  if (fields.empty()) return err = syntax("a table needs fields"), false;
  if (i + 1 != t.size()) return err = syntax("unexpected text after the field list"), false;
  // Both calls report failure as 0. A cursor's name is passed on as it stands, while a table's
  // name is first resolved to a path.
  if (cursor) return session().createCursor(name, std::move(fields), err) != 0;
  return session().createTable(sys::resolvePath(name), std::move(fields), "", err) != 0;
}

}  // namespace host::lang::tables
