// In-memory stand-ins for the table engine and the host language, for tests and benchmarks of
// the report engine: a vector of records with named fields, and an evaluator that understands
// field and variable names, text and number literals, RECNO(), and the binary operators
// + - * > < = (left to right, no precedence). Evaluating the name FAIL is an error, as is any
// name that is neither a field nor a variable.
#pragma once
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/core/text.h"
#include "host/report/expression_evaluator.h"
#include "host/report/report_data_source.h"

namespace host::report::testing {

// Provides a table held in memory and a small expression language that reads it. MemoryTable keeps
// a zero-based position over its rows and reports it as a one-based record number. MemoryEvaluator
// checks and tokenizes a text once in compile; the resulting Expression keeps the tokens and looks
// names up afresh at each evaluation. Moving the table or calling setVariable therefore changes
// what an already compiled expression returns.
class MemoryTable : public ReportDataSource {
 public:
  explicit MemoryTable(std::vector<std::string> fields) : fields_(std::move(fields)) {}
  // Values are matched to fields by position, so a row needs one value per field, in the order
  // given to the constructor.
  void append(std::vector<host::Value> row) { rows_.push_back(std::move(row)); }

  // On an empty table this leaves eof() true at once.
  host::Error goTop() override {
    pos_ = 0;
    return {};
  }
  // Stops one past the last row, so skipping again at the end changes nothing and is no error.
  host::Error skip() override {
    if (pos_ < rows_.size()) ++pos_;
    return {};
  }
  // Takes a one-based number: with three rows, 1 to 3 are accepted and 3 sets pos_ to 2. Other
  // numbers fail and leave the position as it was.
  host::Error goTo(int64_t n) override {
    if (n < 1 || n > int64_t(rows_.size())) {
      host::Error e;
      e.number = 5;
      e.message = "Record is out of range";
      return e;
    }
    pos_ = size_t(n - 1);
    return {};
  }
  bool eof() const override { return pos_ >= rows_.size(); }
  // At the end this is the count plus one, so 4 for three rows.
  int64_t recordNumber() const override { return int64_t(pos_) + 1; }
  int64_t recordCount() const override { return int64_t(rows_.size()); }

  // The current record's field, or nullptr for an unknown name (or at EOF).
  const host::Value* field(std::string_view name) const {
    // Without this check the lookup below would index past the last row.
    if (eof()) return nullptr;
    for (size_t i = 0; i < fields_.size(); ++i)
      if (host::upper(fields_[i]) == host::upper(name)) return &rows_[pos_][i];
    return nullptr;
  }
  // Looks at the names alone, so unlike field() it also answers at the end of the table.
  bool hasField(std::string_view name) const {
    for (auto& f : fields_)
      if (host::upper(f) == host::upper(name)) return true;
    return false;
  }

 private:
  std::vector<std::string> fields_;
  std::vector<std::vector<host::Value>> rows_;
  size_t pos_ = 0;
};

class MemoryEvaluator : public ExpressionEvaluator {
 public:
  // Holds a reference, so the table must outlive the evaluator.
  explicit MemoryEvaluator(MemoryTable& table) : table_(table) {}

  // A valid text alternates operands and operators, beginning and ending with an operand, so its
  // token count is odd. "A + 1" gives three tokens and passes; "A +" gives two and fails.
  CompiledExpression compile(std::string_view text) override {
    CompiledExpression c;
    std::vector<Token> tokens;
    if (!tokenize(text, tokens) || tokens.empty() || tokens.size() % 2 == 0) {
      c.error.number = host::kErrSyntax;
      c.error.message = "Syntax error.";
      return c;
    }
    // An odd count is not enough: "A B C" has three tokens but fails at index 1, where an operator
    // must stand.
    for (size_t i = 0; i < tokens.size(); ++i)
      if ((i % 2 == 1) != (tokens[i].kind == Token::Op)) {
        c.error.number = host::kErrSyntax;
        c.error.message = "Syntax error.";
        return c;
      }
    // The expression refers back to this evaluator and must not be evaluated after it is gone.
    c.expression = std::make_unique<Expression>(*this, std::move(tokens));
    return c;
  }

  // Names are stored in upper case and looked up the same way, so case does not matter.
  void setVariable(std::string_view name, const host::Value& value) override {
    variables_[host::upper(name)] = value;
  }
  const host::Value* variable(std::string_view name) const {
    auto it = variables_.find(host::upper(name));
    return it == variables_.end() ? nullptr : &it->second;
  }
  // Counts calls to evaluate, failed ones included.
  int evaluations = 0;

 private:
  // Literals carry their content in value; names and operators carry it in text.
  struct Token {
    enum Kind { Name, Number, Text, Recno, Op } kind;
    std::string text;
    host::Value value;
  };

  // Returns false for an unclosed quote or an unknown character. A minus sign is always an
  // operator here, so "-5" tokenizes but compile rejects it.
  static bool tokenize(std::string_view s, std::vector<Token>& out) {
    size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == ' ') {
        ++i;
        continue;
      }
      if (c == '"') {
        size_t end = s.find('"', i + 1);
        if (end == std::string_view::npos) return false;
        out.push_back({Token::Text, {}, host::Value(s.substr(i + 1, end - i - 1))});
        i = end + 1;
      } else if (std::isdigit((unsigned char)c)) {
        size_t start = i;
        while (i < s.size() && (std::isdigit((unsigned char)s[i]) || s[i] == '.')) ++i;
        int decimals = 0;
        double v = host::parseNumber(s.substr(start, i - start), &decimals);
        out.push_back({Token::Number, {}, host::Value(v, decimals)});
      } else if (std::isalpha((unsigned char)c) || c == '_') {
        size_t start = i;
        while (i < s.size() && (std::isalnum((unsigned char)s[i]) || s[i] == '_')) ++i;
        std::string name(s.substr(start, i - start));
        // The parentheses must follow directly. In "RECNO ()" the word becomes a plain name and
        // the "(" then fails.
        if (host::upper(name) == "RECNO" && s.substr(i, 2) == "()") {
          i += 2;
          out.push_back({Token::Recno, name, {}});
        } else {
          out.push_back({Token::Name, name, {}});
        }
      } else if (std::string_view("+-*<>=").find(c) != std::string_view::npos) {
        out.push_back({Token::Op, std::string(1, c), {}});
        ++i;
      } else {
        return false;
      }
    }
    return true;
  }

  class Expression : public ReportExpression {
   public:
    Expression(MemoryEvaluator& owner, std::vector<Token> tokens)
        : owner_(owner), tokens_(std::move(tokens)) {}
    host::Error evaluate(host::Value& result) override {
      ++owner_.evaluations;
      host::Error e = operand(tokens_[0], result);
      // The result serves as the accumulator, giving strict left-to-right order: "2 + 3 * 4"
      // computes 5, then 20. The first error ends the loop.
      for (size_t i = 1; !e.failed() && i + 1 < tokens_.size(); i += 2) {
        host::Value right;
        e = operand(tokens_[i + 1], right);
        if (!e.failed()) e = apply(tokens_[i].text[0], result, right);
      }
      return e;
    }

   private:
    host::Error operand(const Token& t, host::Value& out) {
      switch (t.kind) {
        case Token::Number:
        case Token::Text:
          out = t.value;
          return {};
        case Token::Recno:
          out = host::Value(owner_.table_.recordNumber());
          return {};
        case Token::Op:
          break;
        case Token::Name:
          if (host::upper(t.text) == "FAIL") {
            host::Error e;
            e.number = 1098;
            e.message = "Deliberate failure";
            return e;
          }
          // Fields come before variables, so a field hides a variable of the same name. At the end
          // of the table field() returns null, and the name can then reach the variable.
          if (const host::Value* f = owner_.table_.field(t.text)) {
            out = *f;
            return {};
          }
          if (const host::Value* v = owner_.variable(t.text)) {
            out = *v;
            return {};
          }
          break;
      }
      host::Error e;
      e.number = host::kErrVariableNotFound;
      e.message = "Variable '" + host::upper(t.text) + "' is not found.";
      return e;
    }
    static host::Error apply(char op, host::Value& left, const host::Value& right) {
      // Joining text comes first because the arithmetic below accepts numbers alone.
      if (op == '+' && left.isText() && right.isText()) {
        left = host::Value(left.str() + right.str());
        return {};
      }
      if (op == '=' || op == '<' || op == '>') {
        host::Order o = host::compare(left, right, false);
        if (o == host::Order::Mismatch) return host::makeError(host::kErrTypeMismatch);
        left = host::Value(op == '='   ? o == host::Order::Equal
                           : op == '<' ? o == host::Order::Less
                                       : o == host::Order::Greater);
        return {};
      }
      if (!left.isNumber() || !right.isNumber()) return host::makeError(host::kErrTypeMismatch);
      // The result takes the larger number of decimals: 1.5 * 2.25 is 3.375, marked with 2
      // decimals.
      int d = std::max(left.decimals(), right.decimals());
      double a = left.number(), b = right.number();
      left = host::Value(op == '+' ? a + b : op == '-' ? a - b : a * b, d);
      return {};
    }
    MemoryEvaluator& owner_;
    std::vector<Token> tokens_;
  };

  MemoryTable& table_;
  std::map<std::string, host::Value> variables_;
};

}  // namespace host::report::testing
