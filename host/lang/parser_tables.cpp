// Table statements and SQL of the host script language.
#include "host/lang/parser_rules.h"

#include <algorithm>
#include <initializer_list>

#include "host/core/text.h"

namespace host::lang::parsing {

// Turns one line of table commands or SQL into a TableStmt node, chosen by the leading keyword.
// Most commands go on to parseTable with the clause words they accept, and it splits the rest of
// the line into clauses. SQL statements and CREATE skip that step and keep just the raw text and a
// copy of the tokens. Either way li_ moves past the line on success, while an unrecognised leading
// word returns nullopt with li_ unchanged.
std::optional<StmtPtr> Parser::parseTableStatement() {
  if (isKw("USE"))
    return parseTable("USE", {"ALIAS", "IN", "SHARED", "EXCLUSIVE", "AGAIN", "ORDER", "NOUPDATE"});
  if (isKw("SELECT")) {
    // SELECT area | SELECT alias | SELECT (expr): one operand and nothing else.
    bool area = toks_->size() == 2 || (isOp(Op::LParen, 1) && toks_->back().kind == Tok::Op &&
                                       toks_->back().op == Op::RParen && !isKw("FROM", 2));
    // A query can also open and close with parentheses, as in SELECT (a) FROM t WHERE (b), so a
    // FROM found among the tokens turns the line back into SQL.
    if (area) {
      for (const Token& k : *toks_)
        if (isKeyword(k, "FROM")) area = false;
    }
    if (area) return parseTable("SELECT", {});
    auto s = node<TableStmt>();
    s->command = "SQL SELECT";
    s->text = line_->raw;
    s->tokens = *toks_;
    ++li_;
    return s;
  }
  // Both spellings are stored as GO, so later code has one command name to handle.
  if (isKw("GO") || isKw("GOTO")) return parseTable("GO", {"IN", "RECORD"});
  if (isKw("SKIP")) return parseTable("SKIP", {"IN"});
  if (isKw("LOCATE"))
    return parseTable("LOCATE", {"FOR", "WHILE", "ALL", "REST", "NEXT"}, {"FOR", "WHILE"});
  if (isKw("CONTINUE")) return parseTable("CONTINUE", {});
  if (isKw("SEEK")) return parseTable("SEEK", {"ORDER", "TAG", "IN"});
  if (isKw("REPLACE"))
    return parseTable("REPLACE", {"WITH", "FOR", "WHILE", "ALL", "IN", "ADDITIVE"},
                      {"WITH", "FOR", "WHILE"});
  if (isKw("APPEND")) return parseTable("APPEND", {"BLANK", "FROM", "IN"});
  // This has to come before the plain DELETE below, which would otherwise take DELETE FROM t as a
  // table command with FROM as an operand.
  if (isKw("INSERT") || isKw("UPDATE") || (isKw("DELETE") && isKw("FROM", 1))) {
    auto s = node<TableStmt>();
    s->command = "SQL " + peek().upper;
    s->text = line_->raw;
    s->tokens = *toks_;
    ++li_;
    return s;
  }
  if (isKw("DELETE")) {
    if (isKw("TAG", 1)) {
      next();
      return parseTable("DELETE TAG", {"ALL"});
    }
    return parseTable("DELETE", {"FOR", "WHILE", "ALL", "IN", "NEXT", "RECORD"}, {"FOR", "WHILE"});
  }
  if (isKw("RECALL")) return parseTable("RECALL", {"FOR", "WHILE", "ALL", "IN"}, {"FOR", "WHILE"});
  if (isKw("PACK")) return parseTable("PACK", {"IN"});
  if (isKw("ZAP")) return parseTable("ZAP", {"IN"});
  if (isKw("INDEX"))
    return parseTable("INDEX",
                      {"ON", "TAG", "DESCENDING", "UNIQUE", "CANDIDATE", "FOR", "ADDITIVE"},
                      {"ON", "FOR"});
  if (isKw("SCATTER"))
    return parseTable("SCATTER", {"MEMO", "NAME", "FIELDS", "BLANK", "ADDITIVE", "TO"});
  if (isKw("GATHER")) return parseTable("GATHER", {"MEMO", "NAME", "FIELDS", "FROM"});
  if (isKw("CREATE")) {
    auto s = node<TableStmt>();
    s->command = "CREATE";
    s->text = line_->raw;
    s->tokens = *toks_;
    ++li_;
    return s;
  }
  if (isKw("COPY")) return parseTable("COPY", {"TO", "TYPE", "FIELDS", "FOR"});
  if (isKw("CLOSE")) return parseTable("CLOSE", {"TABLES", "ALL", "DATABASES"});
  if (isKw("FLUSH") || isKw("UNLOCK")) return parseTable(peek().upper, {"ALL", "IN", "RECORD"});
  return std::nullopt;
}

// Generic table statement: COMMAND [operand, ...] { CLAUSE [operand, ...] }. Clauses named in
// single take one expression (so that REPLACE a WITH 1, b WITH 2 pairs up).
StmtPtr Parser::parseTable(std::string command, std::initializer_list<std::string_view> clauses,
                           std::initializer_list<std::string_view> single) {
  auto s = node<TableStmt>();
  s->command = std::move(command);
  s->text = line_->raw;
  s->tokens = *toks_;
  next();
  if (s->command == "DELETE TAG") next();
  // Operands ahead of the first clause word go into this unnamed clause, so back() below has an
  // element even when the line starts with an operand.
  s->clauses.push_back({});
  auto clauseAt = [&]() -> std::string {
    for (std::string_view c : clauses)
      if (isKw(c)) return std::string(c);
    return {};
  };
  while (!atEnd()) {
    // Clause words are tested before operands, so a word in the list starts a clause wherever an
    // operand could begin.
    std::string kw = clauseAt();
    if (!kw.empty()) {
      next();
      s->clauses.push_back({kw, {}, {}});
      if (std::find(single.begin(), single.end(), kw) != single.end()) {
        s->clauses.back().exprs.push_back(parseExpr());
        // A comma after a single expression opens a fresh unnamed clause. REPLACE a WITH 1, b WITH
        // 2 thus becomes four clauses: unnamed a, WITH 1, unnamed b, WITH 2.
        if (acceptOp(Op::Comma)) s->clauses.push_back({});
      }
      continue;
    }
    TableStmt::Clause& c = s->clauses.back();
    // Bare words (TOP, BOTTOM, BLANK, file names) are kept as names too.
    if (peek().kind == Tok::Name &&
        (pos_ + 1 >= toks_->size() || peek(1).kind == Tok::Name || isOp(Op::Comma, 1))) {
      // The name is not consumed here, so parseExpr reads it again: GO TOP leaves TOP in both
      // names and exprs. Other expressions go into exprs alone, so positions in the two lists need
      // not match.
      c.names.push_back(peek().text);
    }
    c.exprs.push_back(parseExpr());
    // After an operand there must be a comma, a clause word or the end of the line, so GO 1 2
    // fails at the 2.
    if (!acceptOp(Op::Comma) && !atEnd() && clauseAt().empty())
      fail("unexpected '" + tokenText(peek()) + "'");
  }
  ++li_;
  return s;
}

}  // namespace host::lang::parsing
