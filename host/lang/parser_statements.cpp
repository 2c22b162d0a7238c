// Statements of the host script language. Each parse function is headed by the rule it reads.
#include "host/lang/parser_rules.h"

#include <algorithm>
#include <initializer_list>

#include "host/core/text.h"

namespace host::lang::parsing {

// Parses the statement on the current line and, for a block statement, the lines up to its closing
// one. parseBlock enters a line and calls parseStatement, which picks the rule by line kind and
// leading word; block rules call parseBlock again for their bodies. On success li_ must stand past
// the last line used, or parseBlock would read the same line again. Block rules remember their
// opening line, so a missing end is reported there. loopDepth_ counts the loops around the current
// line and decides whether LOOP and EXIT are allowed.
StmtPtr Parser::parseStatement() {
  const Line& l = *line_;
  if (l.kind == LineKind::MergeLine) {
    auto s = node<MergeLineStmt>();
    s->noNewline = l.noNewline;
    s->text.raw = l.raw;
    // Reads the raw text set just above and fills in the segments of the same object.
    parseMergeText(s->text);
    ++li_;
    return s;
  }
  if (l.kind == LineKind::TextBlock) return parseTextBlock();
  if (l.kind == LineKind::TplText) {
    auto s = node<TextBlockStmt>();
    // Literal template text shares the node of TEXT blocks, with raw set and exactly one line.
    s->raw = true;
    s->lines.emplace_back();
    s->lines.back().raw = l.raw;
    parseMergeText(s->lines.back());
    ++li_;
    return s;
  }
  if (l.kind == LineKind::TplExpr) {
    auto s = node<EmitExprStmt>();
    s->expr = parseExpr();
    expectEnd();
    ++li_;
    return s;
  }
  const Token& t = peek();
  // name = expr is always an assignment, whatever the name.
  if (t.kind == Tok::Name && isOp(Op::Eq, 1)) return parseAssignOrCall();
  if (t.kind == Tok::Op) {
    // A line that starts with = evaluates an expression as a statement.
    if (acceptOp(Op::Eq)) {
      auto s = node<ExprStmt>();
      s->expr = parseExpr();
      expectEnd();
      ++li_;
      return s;
    }
    if (isOp(Op::Question) || isOp(Op::Question2)) {
      auto s = node<PrintStmt>();
      s->newline = next().op == Op::Question;
      if (!atEnd()) {
        do s->values.push_back(parseExpr());
        while (acceptOp(Op::Comma));
      }
      expectEnd();
      ++li_;
      return s;
    }
    // A leading dot refers to the object of an enclosing WITH, as in .Caption = "x".
    if (isOp(Op::Dot)) return parseAssignOrCall();
    fail("unexpected '" + tokenText(t) + "' at the start of a statement");
  }
  if (t.kind != Tok::Name) fail("a statement cannot begin with '" + tokenText(t) + "'");

  // Shared ending for statements of one line: nothing may follow, and the line is then consumed.
  auto simple = [&](StmtPtr s) {
    expectEnd();
    ++li_;
    return s;
  };
  if (isKw("IF")) return parseIf();
  if (isKw("DO")) {
    if (isKw("CASE", 1)) return parseDoCase();
    if (isKw("WHILE", 1)) {
      // Saved because li_ moves on with the body, while a missing ENDDO is reported at this line.
      size_t open = li_;
      next(), next();
      auto s = node<WhileStmt>();
      s->cond = parseExpr();
      expectEnd();
      ++li_;
      // Raised only around the body, after the condition has been read, and lowered again before
      // the closing line is checked.
      ++loopDepth_;
      s->body = parseBlock({"ENDDO"});
      --loopDepth_;
      expectClose(open, {"ENDDO"}, "DO WHILE without ENDDO");
      return s;
    }
    next();
    auto s = node<DoStmt>();
    if (acceptOp(Op::LParen)) {
      s->nameExpr = parseExpr();
      expectOp(Op::RParen, "')'");
    } else {
      if (peek().kind != Tok::Name) fail("expected a routine or program name");
      // The name is kept as written and dotted parts are joined, so DO setup.prg stores
      // "setup.prg".
      s->name = next().text;
      while (isOp(Op::Dot) && peek(1).kind == Tok::Name) {
        next();
        s->name += "." + next().text;
      }
    }
    if (acceptKw("IN")) next();
    // Op::None because the list has no closing bracket; it ends at the first token that is not a
    // comma.
    if (acceptKw("WITH")) s->args = parseArgs(Op::None);
    return simple(std::move(s));
  }
  if (isKw("FOR")) return parseFor();
  if (isKw("SCAN")) {
    size_t open = li_;
    next();
    auto s = node<ScanStmt>();
    // The clauses may come in any order, and a repeated one replaces the earlier. NOOPTIMIZE is
    // accepted without effect.
    for (;;) {
      if (acceptKw("FOR"))
        s->forCond = parseExpr();
      else if (acceptKw("WHILE"))
        s->whileCond = parseExpr();
      else if (acceptKw("NOOPTIMIZE")) {
      } else
        break;
    }
    expectEnd();
    ++li_;
    ++loopDepth_;
    s->body = parseBlock({"ENDSCAN"});
    --loopDepth_;
    expectClose(open, {"ENDSCAN"}, "SCAN without ENDSCAN");
    return s;
  }
  if (isKw("WITH")) {
    size_t open = li_;
    next();
    auto s = node<WithStmt>();
    s->object = parseExpr();
    expectEnd();
    ++li_;
    // loopDepth_ is left alone, so EXIT and LOOP still work in a WITH that stands inside a loop.
    s->body = parseBlock({"ENDWITH"});
    expectClose(open, {"ENDWITH"}, "WITH without ENDWITH");
    return s;
  }
  if (isKw("TRY")) return parseTry();
  if (isKw("LOOP") || isKw("EXIT")) {
    bool loop = isKw("LOOP");
    next();
    if (loopDepth_ == 0) fail(loop ? "LOOP outside of a loop" : "EXIT outside of a loop");
    auto s = node<SimpleFlowStmt>();
    s->flow = loop ? Flow::Loop : Flow::Exit;
    return simple(std::move(s));
  }
  if (isKw("RETURN")) {
    next();
    auto s = node<ReturnStmt>();
    // TO is checked first because it would otherwise be parsed as a variable name.
    if (!atEnd() && !isKw("TO")) s->value = parseExpr();
    if (acceptKw("TO")) expectName();
    return simple(std::move(s));
  }
  if (isKw("ERROR")) {
    next();
    auto s = node<ErrorStmt>();
    s->value = parseExpr();
    return simple(std::move(s));
  }
  if (isKw("STORE")) {
    next();
    auto s = node<StoreStmt>();
    s->value = parseExpr();
    expectKw("TO");
    // Targets are read with parsePostfix, which covers names, members and elements but takes no
    // operators, as in STORE 0 TO a, b.c, d[2].
    do s->targets.push_back(parsePostfix());
    while (acceptOp(Op::Comma));
    return simple(std::move(s));
  }
  if (isKw("LOCAL")) return parseDeclare(DeclareStmt::Local);
  if (isKw("PRIVATE")) return parseDeclare(DeclareStmt::Private);
  if (isKw("PUBLIC")) return parseDeclare(DeclareStmt::Public);
  if (isKw("DIMENSION") || isKw("DECLARE")) return parseDeclare(DeclareStmt::Dimension);
  if (isKw("PARAMETERS") || isKw("LPARAMETERS")) {
    auto s = node<ParametersStmt>();
    // The first letter tells LPARAMETERS from PARAMETERS. Only the former looks up slots, which
    // prescanLocals has already assigned; names of the latter get -1.
    s->local = next().upper[0] == 'L';
    if (routine_) routine_->readsArgList = true;
    if (!atEnd()) {
      do {
        std::string n = expectName();
        s->names.emplace_back(n, s->local ? slotOf(n) : -1);
        if (acceptKw("AS")) expectName();
      } while (acceptOp(Op::Comma));
    }
    return simple(std::move(s));
  }
  if (isKw("RELEASE")) {
    next();
    if (acceptKw("PROCEDURE")) {
      // Uses the same node as SET PROCEDURE, with release set to tell them apart.
      auto s = node<SetProcedureStmt>();
      s->release = true;
      do s->files.push_back(parseExpr());
      while (acceptOp(Op::Comma));
      return simple(std::move(s));
    }
    auto s = node<ReleaseStmt>();
    if (acceptKw("ALL")) {
      s->all = true;
    } else {
      do {
        std::string n = expectName();
        s->names.emplace_back(n, slotOf(n));
      } while (acceptOp(Op::Comma));
    }
    return simple(std::move(s));
  }
  if (isKw("SET")) return parseSet();
  if (isKw("PROTECTED") || isKw("HIDDEN") || isKw("EXTERNAL") || isKw("SUSPEND") || isKw("CLEAR") ||
      isKw("WAIT")) {
    // These lines are accepted without being parsed further. The null result tells parseBlock to
    // store nothing.
    ++li_;
    return nullptr;
  }
  // An enclosing block stops at its own closing words before they get here, so one that arrives
  // has no matching opening, such as NEXT directly inside an IF.
  if (isKw("ENDIF") || isKw("ENDDO") || isKw("ENDFOR") || isKw("ENDCASE") || isKw("ENDSCAN") ||
      isKw("ENDWITH") || isKw("ENDTRY") || isKw("ELSE") || isKw("CASE") || isKw("OTHERWISE") ||
      isKw("CATCH") || isKw("FINALLY") || isKw("NEXT") || isKw("ENDTEXT"))
    fail(peek().upper + " without its opening statement");
  // The optional tells "not a table statement" apart from a parsed one, so other lines go on to be
  // read as an assignment or a call.
  if (std::optional<StmtPtr> table = parseTableStatement()) return std::move(*table);
  return parseAssignOrCall();
}

StmtPtr Parser::parseTextBlock() {
  auto s = node<TextBlockStmt>();
  next();
  // The clauses may come in any order until the line is used up.
  while (!atEnd()) {
    if (acceptKw("TO")) {
      s->target = parsePostfix();
    } else if (acceptKw("ADDITIVE")) {
      s->additive = true;
    } else if (acceptKw("TEXTMERGE")) {
      s->textmerge = true;
    } else if (acceptKw("NOSHOW")) {
      s->noshow = true;
    } else if (acceptKw("PRETEXT")) {
      ExprPtr e = parseExpr();
      // PRETEXT is a sum of the flags 1, 2, 4 and 8.
      auto* lit = dynamic_cast<LiteralExpr*>(e.get());
      // Only a number literal is accepted, because the flags are fixed while parsing. A variable
      // or a signed number is another kind of node, gives -1 and fails the range check.
      double n = lit && lit->value.isNumber() ? lit->value.number() : -1;
      if (n >= 0 && n <= 15)
        s->pretext = int(n);
      else
        fail("PRETEXT takes a number from 0 to 15");
    } else if (acceptKw("FLAGS")) {
      parseExpr();
    } else {
      fail("unknown TEXT clause");
    }
  }
  // line_ is still the TEXT line, which carries its body. Each body line is split on its own, so a
  // <<field>> cannot run over two lines.
  for (const std::string& b : line_->body) {
    s->lines.emplace_back();
    s->lines.back().raw = b;
    parseMergeText(s->lines.back());
  }
  // The block, body included, is a single logical line, so one step passes all of it.
  ++li_;
  return s;
}

// if := IF cond [THEN] block [ELSE block] ENDIF
StmtPtr Parser::parseIf() {
  size_t open = li_;
  next();
  auto s = node<IfStmt>();
  s->cond = parseExpr();
  acceptKw("THEN");
  expectEnd();
  ++li_;
  // Stops at either word without consuming it, so the code below can tell whether there is an ELSE
  // part.
  s->then = parseBlock({"ELSE", "ENDIF"});
  if (li_ < lines_.size() && lineStartsWith(li_, {"ELSE"})) {
    enterLine(li_);
    next();
    expectEnd();
    ++li_;
    // Only ENDIF ends this part; a second ELSE reaches parseStatement and is reported as having no
    // opening statement.
    s->otherwise = parseBlock({"ENDIF"});
  }
  if (li_ >= lines_.size() || !lineStartsWith(li_, {"ENDIF"})) failOpen(open, "IF without ENDIF");
  ++li_;
  return s;
}

// case := DO CASE { CASE cond block } [OTHERWISE block] ENDCASE
StmtPtr Parser::parseDoCase() {
  auto s = node<CaseStmt>();
  // Every failure to find ENDCASE is reported at this line.
  size_t open = li_;
  next(), next();
  expectEnd();
  ++li_;
  for (;;) {
    // parseBlock also returns at a routine or class boundary, so the test is repeated each time
    // round and a missing ENDCASE is named as such.
    if (li_ >= lines_.size() ||
        lineStartsWith(li_, {"FUNCTION", "PROCEDURE", "ENDFUNC", "ENDPROC", "DEFINE", "ENDDEFINE"}))
      failOpen(open, "DO CASE without ENDCASE");
    enterLine(li_);
    if (acceptKw("ENDCASE")) {
      ++li_;
      return s;
    }
    if (acceptKw("CASE")) {
      ExprPtr cond = parseExpr();
      expectEnd();
      ++li_;
      Block b = parseBlock({"CASE", "OTHERWISE", "ENDCASE"});
      // Cases are kept in source order, each condition with its block.
      s->cases.emplace_back(std::move(cond), std::move(b));
      continue;
    }
    if (acceptKw("OTHERWISE")) {
      expectEnd();
      ++li_;
      // Stops only at ENDCASE, so a CASE written after OTHERWISE is an error.
      s->otherwise = parseBlock({"ENDCASE"});
      continue;
    }
    // Catches a statement placed between DO CASE and the first CASE.
    fail("expected CASE, OTHERWISE or ENDCASE");
  }
}

// for := FOR v = a TO b [STEP s] block ENDFOR|NEXT  |  FOR EACH v IN coll block ENDFOR|NEXT
StmtPtr Parser::parseFor() {
  size_t open = li_;
  next();
  StmtPtr result;
  // Lets both forms share the ending below. The pointer stays valid when s is moved into result,
  // because only ownership moves and the node stays where it is.
  Block* body;
  if (acceptKw("EACH")) {
    auto s = node<ForEachStmt>();
    std::string n = expectName();
    s->var = nameExpr(n, false);
    if (acceptKw("AS")) expectName();
    expectKw("IN");
    s->collection = parseExpr();
    acceptKw("FOXOBJECT");
    body = &s->body;
    result = std::move(s);
  } else {
    auto s = node<ForStmt>();
    std::string n = expectName();
    s->var = nameExpr(n, false);
    expectOp(Op::Eq, "'='");
    // The expression ends by itself at TO, since a word that is not an operator is left unread;
    // the limit ends at STEP in the same way.
    s->from = parseExpr();
    expectKw("TO");
    s->to = parseExpr();
    // Without a STEP clause, step is left unset.
    if (acceptKw("STEP")) s->step = parseExpr();
    body = &s->body;
    result = std::move(s);
  }
  expectEnd();
  ++li_;
  ++loopDepth_;
  *body = parseBlock({"ENDFOR", "NEXT"});
  --loopDepth_;
  expectClose(open, {"ENDFOR", "NEXT"}, "FOR without ENDFOR");
  return result;
}

// try := TRY block [CATCH [TO var] block] [FINALLY block] ENDTRY
StmtPtr Parser::parseTry() {
  size_t open = li_;
  next();
  expectEnd();
  ++li_;
  auto s = node<TryStmt>();
  s->body = parseBlock({"CATCH", "FINALLY", "ENDTRY"});
  if (li_ < lines_.size() && lineStartsWith(li_, {"CATCH"})) {
    enterLine(li_);
    next();
    // Records that CATCH was written, since an empty handler block would look the same as none.
    s->hasCatch = true;
    if (acceptKw("TO")) s->catchTo = parsePostfix();
    // Refused with its own message rather than reported as an unexpected word.
    if (acceptKw("WHEN")) fail("CATCH WHEN is not supported");
    expectEnd();
    ++li_;
    s->handler = parseBlock({"FINALLY", "ENDTRY"});
  }
  if (li_ < lines_.size() && lineStartsWith(li_, {"FINALLY"})) {
    ++li_;
    // CATCH is not among the stops here, so one that follows FINALLY is an error.
    s->finally = parseBlock({"ENDTRY"});
  }
  if (li_ >= lines_.size() || !lineStartsWith(li_, {"ENDTRY"}))
    failOpen(open, "TRY without ENDTRY");
  ++li_;
  return s;
}

// declare := (LOCAL|PRIVATE|PUBLIC) [ARRAY] item {, item} ; item := name [(rows[, cols])]
StmtPtr Parser::parseDeclare(DeclareStmt::Kind kind) {
  next();
  auto s = node<DeclareStmt>();
  s->kind = kind;
  if (kind == DeclareStmt::Private && acceptKw("ALL")) {
    s->privateAll = true;
    if (acceptKw("LIKE") || acceptKw("EXCEPT")) next();
    expectEnd();
    ++li_;
    return s;
  }
  // Optional and without effect here; prescanLocals skips the word as well.
  acceptKw("ARRAY");
  do {
    DeclareStmt::Item item;
    if (peek().kind != Tok::Name) fail("expected a variable name");
    // DIMENSION may also size an array that is a member, as in DIMENSION THIS.items[10]. The
    // brackets are then read as part of the target.
    if (kind == DeclareStmt::Dimension && isOp(Op::Dot, 1)) {
      item.target = parsePostfix();
    } else {
      item.name = next().upper;
      // LOCAL and DIMENSION can refer to a slot of the routine, so an existing local array is
      // found by DIMENSION. PRIVATE and PUBLIC names get -1.
      item.slot =
          kind == DeclareStmt::Local || kind == DeclareStmt::Dimension ? slotOf(item.name) : -1;
      Op close = Op::None;
      if (acceptOp(Op::LParen))
        close = Op::RParen;
      else if (acceptOp(Op::LBracket))
        close = Op::RBracket;
      // The closing bracket must match the opening one: a(3, 4) sets rows and columns, and a[3]
      // sets rows only.
      if (close != Op::None) {
        item.rows = parseExpr();
        if (acceptOp(Op::Comma)) item.columns = parseExpr();
        expectOp(close, "the closing bracket");
      } else if (kind == DeclareStmt::Dimension) {
        fail("DIMENSION needs the array's size");
      }
    }
    // A type, with its optional OF part, is read and dropped.
    if (acceptKw("AS")) {
      expectName();
      if (acceptKw("OF")) next();
    }
    s->items.push_back(std::move(item));
  } while (acceptOp(Op::Comma));
  expectEnd();
  ++li_;
  return s;
}

// set := SET name ON|OFF | SET name TO [value] | SET PROCEDURE ... | SET TEXTMERGE ...
StmtPtr Parser::parseSet() {
  next();
  if (peek().kind != Tok::Name) fail("expected a setting name");
  if (isKw("PROCEDURE")) {
    next();
    auto s = node<SetProcedureStmt>();
    expectKw("TO");
    // SET PROCEDURE TO with nothing after it is valid and leaves the file list empty.
    if (!atEnd() && !isKw("ADDITIVE")) {
      do s->files.push_back(parseExpr());
      while (acceptOp(Op::Comma));
    }
    if (acceptKw("ADDITIVE")) s->additive = true;
    expectEnd();
    ++li_;
    return s;
  }
  if (isKw("TEXTMERGE")) {
    next();
    auto s = node<SetTextMergeStmt>();
    if (acceptKw("DELIMITERS")) {
      s->kind = SetTextMergeStmt::Delimiters;
      expectKw("TO");
      if (!atEnd()) {
        s->open = parseExpr();
        if (acceptOp(Op::Comma)) s->close = parseExpr();
      }
      expectEnd();
      ++li_;
      return s;
    }
    if (acceptKw("ON"))
      s->on = 1;
    else if (acceptKw("OFF"))
      s->on = 0;
    if (acceptKw("TO")) {
      s->kind = SetTextMergeStmt::Output;
      if (!atEnd() && !isKw("ADDITIVE") && !isKw("NOSHOW")) {
        // A single bare word, alone or followed by another word, is taken as the file name itself
        // and not as a variable: TO result NOSHOW gives the file "result". Anything else is an
        // expression.
        if (peek().kind == Tok::Name && (pos_ + 1 == toks_->size() || peek(1).kind == Tok::Name)) {
          auto lit = node<LiteralExpr>();
          lit->value = Value(next().text);
          s->file = std::move(lit);
        } else {
          s->file = parseExpr();
        }
      }
    }
    // The options may come in any order; of SHOW and NOSHOW, the last one written counts.
    for (;;) {
      if (acceptKw("ADDITIVE"))
        s->additive = true;
      else if (acceptKw("NOSHOW"))
        s->noshow = true;
      else if (acceptKw("SHOW"))
        s->noshow = false;
      else
        break;
    }
    expectEnd();
    ++li_;
    return s;
  }
  if (isKw("ORDER") || isKw("FILTER") || isKw("RELATION") || isKw("INDEX")) {
    std::string what = "SET " + next().upper;
    auto s = node<TableStmt>();
    s->command = what;
    // The source text and a copy of the tokens are kept beside the parsed clauses.
    s->text = line_->raw;
    s->tokens = *toks_;
    s->clauses.push_back({});
    if (what == "SET RELATION") {
      // Moves to the end of the line so that the expectEnd below passes.
      pos_ = toks_->size();  // read from its tokens where it runs: OFF INTO, lists of relations
    } else if (acceptKw("TO") && !atEnd()) {
      if (what == "SET ORDER" && peek().kind == Tok::Name && isKw("TAG")) next();
      // peek() does not consume the word, so a bare name is stored both as a name and, by the next
      // line, as an expression.
      if (peek().kind == Tok::Name && (pos_ + 1 == toks_->size() || peek(1).kind == Tok::Name))
        s->clauses.back().names.push_back(peek().text);
      s->clauses.back().exprs.push_back(parseExpr());
      while (!atEnd()) {
        // Each further word opens a clause of its own, with an expression if anything follows it.
        // In SET ORDER TO TAG x DESCENDING the clause DESCENDING has none.
        std::string kw = next().upper;
        s->clauses.push_back({kw, {}, {}});
        if (!atEnd()) s->clauses.back().exprs.push_back(parseExpr());
      }
    }
    expectEnd();
    ++li_;
    return s;
  }
  auto s = node<SetStmt>();
  s->name = next().upper;
  if (acceptKw("ON")) {
    s->word = "ON";
  } else if (acceptKw("OFF")) {
    s->word = "OFF";
  } else {
    if (acceptKw("TO")) s->to = true;
    if (!atEnd()) {
      // A single word is kept as a word and not looked up as a variable, so SET DATE TO GERMAN
      // stores "GERMAN". SET DECIMALS TO 4 stores a value, and TO with nothing after it sets only
      // the to flag.
      if (peek().kind == Tok::Name && pos_ + 1 == toks_->size())
        s->word = next().upper;
      else
        s->value = parseExpr();
    }
  }
  expectEnd();
  ++li_;
  return s;
}

// assignment := lvalue = expr ; call-statement := postfix-expression
StmtPtr Parser::parseAssignOrCall() {
  // parsePostfix stops before =, which parseExpr would have taken as a comparison.
  ExprPtr target = parsePostfix();
  if (acceptOp(Op::Eq)) {
    auto s = node<AssignStmt>();
    bool assignable = dynamic_cast<NameExpr*>(target.get()) ||
                      dynamic_cast<MemberExpr*>(target.get()) ||
                      dynamic_cast<IndexExpr*>(target.get());
    // An array element written as a(2) is parsed as a call, so a call with arguments can be
    // assigned to, while f() = 5 is refused.
    if (auto* c = dynamic_cast<CallExpr*>(target.get())) assignable = !c->args.empty();
    if (!assignable) fail("cannot assign to this expression");
    s->value = parseExpr();
    if (auto* n = dynamic_cast<NameExpr*>(target.get())) {
      // Marks s = s + x, where both names are the same and both have or both lack the m. prefix.
      // appendRhs points into the tree that value owns. s = s + a + b is not marked, because it
      // groups as (s + a) + b and its left side is no longer a plain name.
      if (auto* b = dynamic_cast<BinaryExpr*>(s->value.get()); b && b->op == Op::Plus) {
        if (auto* l = dynamic_cast<NameExpr*>(b->left.get());
            l && l->name == n->name && !l->mdot == !n->mdot)
          s->appendRhs = b->right.get();
      }
    }
    if (auto* m = dynamic_cast<MemberExpr*>(target.get()); m && m->base->kind == ExprKind::This) {
      // THIS.p = THIS.p op operand, with a literal or a name as the operand: updated in place.
      auto* b = dynamic_cast<BinaryExpr*>(s->value.get());
      // THIS.n = THIS.n + 1 qualifies, but THIS.n = THIS.n + f() does not, because its right
      // operand is a call.
      if (b && (b->op == Op::Plus || b->op == Op::Minus || b->op == Op::Star) &&
          (b->right->kind == ExprKind::Literal || b->right->kind == ExprKind::Name)) {
        if (auto* l = dynamic_cast<MemberExpr*>(b->left.get());
            l && l->base->kind == ExprKind::This && l->name == m->name)
          s->selfUpdate = b;
      }
    }
    // Moved only now because the checks above look at the target through this pointer, which is
    // null afterwards.
    s->target = std::move(target);
    expectEnd();
    ++li_;
    return s;
  }
  // Only calls can stand alone. A bare name or member, such as THIS.Refresh without parentheses,
  // is an error.
  bool callable =
      dynamic_cast<MethodCallExpr*>(target.get()) || dynamic_cast<CallExpr*>(target.get());
  if (!callable) fail("unknown command or a value where a statement was expected");
  auto s = node<ExprStmt>();
  s->expr = std::move(target);
  expectEnd();
  ++li_;
  return s;
}

}  // namespace host::lang::parsing
