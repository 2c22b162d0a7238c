// A small recursive-descent reader of tag expressions.
#include "host/data/tag_expression.h"

#include <cctype>

#include "host/core/text.h"
#include "host/data/data_errors.h"

namespace host::data {
namespace {

// Translates an index expression of the host language into SQL text. Reader walks the expression
// once from left to right: expression joins terms at each plus sign, and term reads one operand,
// calling expression again for whatever stands in parentheses. Each piece comes back as a Term,
// SQL together with its kind, and the kinds decide how the pieces are joined. The first error
// fills the caller's Error through fail, and an empty optional then passes up to
// translateTagExpression.
struct Term {
  std::string sql;
  // Whether the piece yields text; expression needs it to choose between the SQL operators || and
  // +.
  bool text = false;
};

class Reader {
 public:
  Reader(std::string_view s, const FieldList& f, Error& e) : s_(s), fields_(f), err_(e) {}

  std::optional<std::string> run() {
    auto t = expression();
    if (!t) return std::nullopt;
    skipBlanks();
    // expression stops at the first thing that is not a plus sign, so a stray bracket or word
    // after a complete expression is caught only here.
    if (pos_ < s_.size()) {
      fail("unexpected text");
      return std::nullopt;
    }
    return t->sql;
  }

 private:
  // expression := term { "+" term }
  std::optional<Term> expression() {
    auto left = term();
    if (!left) return std::nullopt;
    for (;;) {
      skipBlanks();
      if (pos_ >= s_.size() || s_[pos_] != '+') return left;
      ++pos_;
      auto right = term();
      if (!right) return std::nullopt;
      // The host's + joins texts but adds numbers, while SQL has two operators. The pieces are
      // joined by || only if both are text, and the result is bracketed from the left: A + B + C
      // over text fields becomes ((A || B) || C).
      bool text = left->text && right->text;
      left = Term{"(" + left->sql + (text ? " || " : " + ") + right->sql + ")", text};
    }
  }

  // term := name "(" expression ")" | name | literal | number | "(" expression ")"
  std::optional<Term> term() {
    skipBlanks();
    if (pos_ >= s_.size()) return fail("expression ends too early");
    char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      auto t = expression();
      if (!t || !expect(')')) return std::nullopt;
      return Term{"(" + t->sql + ")", t->text};
    }
    if (c == '"' || c == '\'') {
      // A literal ends at the next quote of the kind that opened it; there is no escape, so a text
      // holding one kind of quote is written inside the other.
      size_t end = s_.find(c, pos_ + 1);
      if (end == std::string_view::npos) return fail("unterminated text");
      std::string lit(s_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      std::string q = "'";
      // Single quotes are doubled for SQL: "O'Brien" becomes 'O''Brien'.
      for (char ch : lit) q += ch == '\'' ? std::string("''") : std::string(1, ch);
      return Term{q + "'", true};
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t start = pos_;
      while (pos_ < s_.size() &&
             (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.'))
        ++pos_;
      return Term{std::string(s_.substr(start, pos_ - start)), false};
    }
    if (!std::isalpha(static_cast<unsigned char>(c))) return fail("unexpected character");
    size_t start = pos_;
    while (pos_ < s_.size() &&
           (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
      ++pos_;
    std::string name = upper(s_.substr(start, pos_ - start));
    skipBlanks();
    // A bracket after the name, even with blanks between, makes it a function; otherwise it must
    // be a field.
    if (pos_ < s_.size() && s_[pos_] == '(') {
      ++pos_;
      auto arg = expression();
      if (!arg || !expect(')')) return std::nullopt;
      // TRIM maps to rtrim because it trims the right side only. Names that are neither here nor
      // DTOS are refused.
      static const struct {
        const char* name;
        const char* sql;
      } kFunctions[] = {{"UPPER", "upper"}, {"LOWER", "lower"}, {"ALLTRIM", "trim"},
                        {"TRIM", "rtrim"},  {"RTRIM", "rtrim"}, {"LTRIM", "ltrim"}};
      for (const auto& f : kFunctions)
        if (name == f.name) return Term{std::string(f.sql) + "(" + arg->sql + ")", true};
      // Dates are stored as text with hyphens, so taking these out gives the DTOS form: 2024-05-01
      // becomes 20240501.
      if (name == "DTOS") return Term{"replace(" + arg->sql + ", '-', '')", true};
      return fail("function " + name + " cannot be used in an index");
    }
    int i = findField(fields_, name);
    if (i < 0) return fail("field " + name + " is not found");
    const FieldDef& f = fields_[size_t(i)];
    // Dates and date-times count as text because they are stored so, and a + between them and a
    // character field joins.
    bool text = f.type == Type::Character || f.type == Type::Memo || f.type == Type::Date ||
                f.type == Type::DateTime;
    return Term{quoteName(f.name), text};
  }

  bool expect(char c) {
    skipBlanks();
    if (pos_ < s_.size() && s_[pos_] == c) return ++pos_, true;
    fail(std::string("'") + c + "' expected");
    return false;
  }
  void skipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  std::optional<Term> fail(const std::string& why) {
    // The position is where reading stopped, counted from 1; for an unknown field this is past the
    // name and any blanks after it.
    err_ = dataError(kErrSyntax,
                     "Index expression '" + std::string(s_) + "': " + why + " near position " +
                         std::to_string(pos_ + 1) + ".",
                     s_);
    return std::nullopt;
  }

  std::string_view s_;
  const FieldList& fields_;
  Error& err_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<std::string> translateTagExpression(std::string_view expression,
                                                  const FieldList& fields, Error& err) {
  return Reader(expression, fields, err).run();
}

}  // namespace host::data
