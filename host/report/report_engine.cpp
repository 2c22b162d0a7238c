// The report engine: bands, groups, variables and pagination over the records of a run.
#include "host/report/report_engine.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "host/report/value_format.h"

namespace host::report {
namespace {

// Unwinds a run from deep inside band processing; caught in layoutReport only.
struct RunFault {
  host::Error error;
};

// Running state of one variable. value is what expressions see; sum, count and decimals feed it,
// and seen tells Min and Max whether a non-null value has come yet.
struct VariableState {
  host::Value value;
  double sum = 0;
  int64_t count = 0;
  int decimals = 0;
  bool seen = false;
};

// Lays out one report and is used once. run() compiles the expressions, then walk() goes through
// the records, adds each to the variables and places bands downwards from y_, breaking pages as
// needed. Variables are published to the evaluator on each change, so band expressions see current
// totals. Errors travel as RunFault and are caught in run(), which hands out the pages only on
// success. Members must keep their order: def_ refers to the definition inside out_, so out_ has
// to be built first.
class Engine {
 public:
  Engine(const ReportDefinition& def, const ReportClauses& clauses, ReportDataSource& data,
         ExpressionEvaluator& eval)
      : clauses_(clauses),
        data_(data),
        eval_(eval),
        out_(std::make_unique<LaidOutReport>(def)),
        def_(out_->definition()) {}

  LayoutResult run() {
    LayoutResult result;
    try {
      compileAll();
      walk();
      result.report = std::move(out_);
      result.recordsPrinted = printed_;
    } catch (RunFault& f) {
      result.error = std::move(f.error);
    }
    return result;
  }

 private:
  // ---- expressions -------------------------------------------------------------------------

  [[noreturn]] void fail(const host::Error& cause, const std::string& band,
                         const std::string& expression) {
    host::Error e = cause;
    // Covers a compile that gives neither an error nor an expression: its cause has number 0,
    // which is replaced here.
    if (e.number == 0) e.number = host::kErrSyntax;
    e.message = "Report '" + def_.path + "', band '" + band + "', expression '" + expression +
                "': " + cause.message;
    e.code = expression;
    e.details = def_.path;
    throw RunFault{e};
  }

  ReportExpression* compile(const std::string& text, const std::string& band) {
    CompiledExpression c = eval_.compile(text);
    if (c.error.failed() || !c.expression) fail(c.error, band, text);
    ReportExpression* e = c.expression.get();
    // owned_ keeps the expression alive. Moving the unique_ptr does not move the object, so the
    // raw pointers held elsewhere stay valid as the vector grows.
    owned_.push_back(std::move(c.expression));
    return e;
  }

  host::Value evaluate(ReportExpression* e, const std::string& text, const std::string& band) {
    host::Value v;
    host::Error err = e->evaluate(v);
    if (err.failed()) fail(err, band, text);
    return v;
  }

  // Only a logical value is accepted; null or a number is not read as false but ends the run with
  // a type mismatch.
  bool condition(ReportExpression* e, const std::string& text, const char* clause) {
    host::Value v = evaluate(e, text, clause);
    if (!v.isLogical()) {
      host::Error err;
      err.number = host::kErrTypeMismatch;
      err.message = "the condition gives " + std::string(1, v.code()) + ", not a logical value";
      fail(err, clause, text);
    }
    return v.logical();
  }

  void compileBand(const Band& band) {
    // Items are keyed by address, which works because def_ is the report's own copy and its bands
    // do not change during the run. build() finds them the same way.
    for (const BandItem& it : band.items)
      if (it.kind == ItemKind::Field) items_[&it] = compile(it.expression, band.name);
  }

  // Variables are set to their starting values before the group, band and clause expressions are
  // compiled, so the names those use are already defined. A variable's expression can count on
  // itself and earlier variables only.
  void compileAll() {
    eval_.setVariable("_PAGENO", host::Value(1));
    for (const ReportVariable& v : def_.variables) {
      vars_.emplace_back();
      resetVariable(vars_.size() - 1);
      // The null entry for Count keeps variableExprs_ in step with vars_; accumulate() does not
      // evaluate it.
      variableExprs_.push_back(v.calc == Calc::Count ? nullptr
                                                     : compile(v.expression, "variable " + v.name));
    }
    for (const ReportGroup& g : def_.groups) {
      groupExprs_.push_back(compile(g.expression, "group '" + g.name + "'"));
      compileBand(g.header);
      compileBand(g.footer);
    }
    for (const Band* b :
         {&def_.titleBand, &def_.pageHeader, &def_.detail, &def_.pageFooter, &def_.summary})
      compileBand(*b);
    if (!clauses_.forCondition.empty()) forExpr_ = compile(clauses_.forCondition, "FOR clause");
    if (!clauses_.whileCondition.empty())
      whileExpr_ = compile(clauses_.whileCondition, "WHILE clause");
  }

  // ---- variables ---------------------------------------------------------------------------

  void publish(size_t i) { eval_.setVariable(def_.variables[i].name, vars_[i].value); }

  void resetVariable(size_t i) {
    VariableState& s = vars_[i];
    s = VariableState{};
    Calc calc = def_.variables[i].calc;
    // Min, Max and Value start as null because they have no result before the first record; sums,
    // counts and averages start at 0.
    s.value = calc == Calc::Min || calc == Calc::Max || calc == Calc::Value ? host::Value::null()
                                                                            : host::Value(0);
    publish(i);
  }

  void resetVariables(const std::string& scope) {
    for (size_t i = 0; i < vars_.size(); ++i)
      if (def_.variables[i].reset == scope) resetVariable(i);
  }

  // Adds the current record to one variable. Called in definition order with the result published
  // at once, so a later variable's expression sees the earlier ones with this record included.
  void accumulate(size_t i) {
    const ReportVariable& var = def_.variables[i];
    VariableState& s = vars_[i];
    host::Value v;
    if (var.calc != Calc::Count)
      v = evaluate(variableExprs_[i], var.expression, "variable " + var.name);
    bool numeric = var.calc == Calc::Sum || var.calc == Calc::Average;
    if (numeric && !v.isNumber()) {
      // Returning before ++s.count keeps nulls out of the average's divisor: 10, null and 20
      // average 15, not 10.
      if (v.isNull()) return;  // nulls do not count, as in the language's aggregates
      host::Error err;
      err.number = host::kErrTypeMismatch;
      err.message = "variable " + var.name + " sums a value of type " + std::string(1, v.code());
      fail(err, "variable " + var.name, var.expression);
    }
    ++s.count;
    switch (var.calc) {
      case Calc::Value:
        s.value = v;
        break;
      case Calc::Count:
        s.value = host::Value(s.count);
        break;
      case Calc::Sum:
        s.sum += v.number();
        // The result shows as many decimals as the most precise value so far: 1.5 + 2.25 gives
        // 3.75 with two. Average shows at least two.
        s.decimals = std::max(s.decimals, v.decimals());
        s.value = host::Value(s.sum, s.decimals);
        break;
      case Calc::Average:
        s.sum += v.number();
        s.decimals = std::max(s.decimals, v.decimals());
        s.value = host::Value(s.sum / double(s.count), std::max(2, s.decimals));
        break;
      case Calc::Min:
      case Calc::Max: {
        if (v.isNull()) return;
        host::Order o = s.seen ? host::compare(v, s.value, true) : host::Order::Less;
        // The first non-null value is always taken; after that only a strictly smaller or larger
        // one replaces it.
        if (!s.seen || (var.calc == Calc::Min ? o == host::Order::Less : o == host::Order::Greater))
          s.value = v;
        s.seen = true;
        break;
      }
    }
    publish(i);
  }

  // ---- bands and pages ---------------------------------------------------------------------

  double bodyBottom() const {
    // Lowest y the body may use. The footer's space is held back on each page, and finishPage()
    // places the footer at this same y.
    return def_.pageHeight - def_.marginBottom -
           (def_.pageFooter.present ? def_.pageFooter.height : 0);
  }

  // Evaluates and shapes a band; the items' y are relative to the band's top.
  std::vector<PlacedItem> build(const Band& band, double* height) {
    std::vector<PlacedItem> placed;
    double h = band.height;
    TextShaper& shaper = out_->shaper();
    for (const BandItem& it : band.items) {
      PlacedItem p;
      p.kind = it.kind;
      p.x = def_.marginLeft + it.x;
      p.y = it.y;
      p.width = it.width;
      p.height = it.height;
      p.lineWidth = it.lineWidth;
      const ReportFont* font = it.font.empty() ? shaper.defaultFont() : def_.findFont(it.font);
      double textHeight = 0;
      switch (it.kind) {
        case ItemKind::Text:
          p.layout = shaper.shape(it.text, font, it.width, it.align, it.wrap, &textHeight);
          break;
        case ItemKind::Field: {
          // Evaluates against the current record and variables, so the caller must have both in
          // the right state before building a band.
          host::Value v = evaluate(items_.at(&it), it.expression, band.name);
          p.layout = shaper.shape(formatValue(v, it.format), font, it.width, it.align, it.wrap,
                                  &textHeight);
          break;
        }
        case ItemKind::PageNumber:
          // Only the template is stored, because the total number of pages is not known until the
          // run ends. With no text shaped yet, the height is estimated as 1.2 times the font size.
          p.pageTemplate = it.text;
          p.font = font;
          p.align = it.align;
          textHeight = font->size * 1.2;
          break;
        case ItemKind::Line:
        case ItemKind::Box:
          break;
      }
      // Wrapped text can push the band's height up. Text without wrap counts only when the item
      // has no height of its own: in a band of 10, an item at y 2 with 12 points of text gives 14,
      // but with height 8 the band stays at 10.
      h = std::max(h, it.y + std::max(it.wrap ? textHeight : 0.0, it.height));
      if (!it.wrap && it.height == 0) h = std::max(h, it.y + textHeight);
      placed.push_back(std::move(p));
    }
    *height = h;
    return placed;
  }

  void put(std::vector<PlacedItem> items, double top) {
    LaidOutPage& page = out_->pages().back();
    for (PlacedItem& p : items) {
      p.y += top;
      page.items.push_back(std::move(p));
    }
  }

  // Begins a page; the first page's header waits for the title, which comes above it.
  void startPage(bool withHeader = true) {
    out_->pages().emplace_back();
    y_ = def_.marginTop;
    pageHasBody_ = false;
    eval_.setVariable("_PAGENO", host::Value(int64_t(out_->pages().size())));
    // Page totals are cleared after the old page's footer and before the new page's header, so the
    // footer shows the full totals and the header starts from fresh ones.
    resetVariables("page");
    if (withHeader) pageHeader();
  }

  void pageHeader() {
    // Plain reports carry the header on the first page only, and a title page has none.
    bool header =
        def_.pageHeader.present && !(clauses_.plain && out_->pages().size() > 1) && !onTitlePage_;
    if (header) {
      double h = 0;
      auto items = build(def_.pageHeader, &h);
      put(std::move(items), y_);
      y_ += h;
    }
  }

  void finishPage() {
    if (def_.pageFooter.present && !onTitlePage_) {
      double h = 0;
      auto items = build(def_.pageFooter, &h);
      put(std::move(items), bodyBottom());
    }
  }

  void newPage() {
    // The footer must come before onTitlePage_ is cleared, since that flag is what keeps it off
    // the title page.
    finishPage();
    onTitlePage_ = false;
    startPage();
  }

  // Places a band at the current position, moving to a new page first when it does not fit.
  // Returns true when a page break happened.
  bool place(const Band& band, const std::vector<VariableState>* pageSnapshot = nullptr) {
    if (!band.present) return false;
    double h = 0;
    auto items = build(band, &h);
    bool broke = false;
    // The 0.01 allows for rounding. A page without body content is not broken, so a band taller
    // than the page is placed there instead of leaving a blank page behind.
    if (y_ + h > bodyBottom() + 0.01 && pageHasBody_) {
      broke = true;
      // The record that does not fit was already added to the page totals. With 200 on the page
      // and a record of 5, the total goes from 205 back to 200 for the footer, is reset by
      // newPage(), and becomes 5 on the new page. Report and group totals are left alone, since
      // they already hold the record once.
      if (pageSnapshot) restorePageVariables(*pageSnapshot);
      newPage();
      if (pageSnapshot) accumulatePageVariables();
      reprintGroupHeaders();
      items = build(band, &h);  // _PAGENO and page totals have changed
    }
    put(std::move(items), y_);
    y_ += h;
    pageHasBody_ = true;
    return broke;
  }

  // Copies all the variables, not only the page ones; restorePageVariables() picks those out by
  // index.
  std::vector<VariableState> pageVariables() const { return vars_; }

  void restorePageVariables(const std::vector<VariableState>& snapshot) {
    for (size_t i = 0; i < vars_.size(); ++i)
      if (def_.variables[i].reset == "page") {
        vars_[i] = snapshot[i];
        publish(i);
      }
  }

  void accumulatePageVariables() {
    for (size_t i = 0; i < vars_.size(); ++i)
      if (def_.variables[i].reset == "page") accumulate(i);
  }

  // Repeats, on a new page, the headers of the groups that continue on it.
  void reprintGroupHeaders() {
    for (size_t level = 0; level < openGroups_; ++level)
      if (const ReportGroup& g = def_.groups[level]; g.reprintHeader && g.header.present) {
        double h = 0;
        auto items = build(g.header, &h);
        put(std::move(items), y_);
        y_ += h;
      }
  }

  // ---- the walk over the records -----------------------------------------------------------

  void check(const host::Error& e, const char* what) {
    if (e.failed()) {
      host::Error err = e;
      err.message = "Report '" + def_.path + "': " + what + ": " + e.message;
      err.details = def_.path;
      throw RunFault{err};
    }
  }

  static bool sameKey(const host::Value& a, const host::Value& b) {
    // Two nulls count as the same group, and a null differs from any other value.
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    return host::compareExactly(a, b) == host::Order::Equal;
  }

  void groupFooters(size_t fromLevel) {
    // Closes groups from the innermost outwards. The decrement inside the test lets the unsigned
    // level stop properly at 0: with two groups and fromLevel 0 it takes 1, then 0.
    for (size_t level = def_.groups.size(); level-- > fromLevel;) {
      const ReportGroup& g = def_.groups[level];
      openGroups_ = level + 1;  // the ending group still shows its header on a new page
      place(g.footer);
      // Reset only after the footer is placed, so the footer can print the group's totals.
      resetVariables(g.name);
    }
  }

  void walk() {
    onTitlePage_ = def_.titleOnOwnPage && def_.titleBand.present;
    if (def_.titleBand.present) {
      startPage(false);
      place(def_.titleBand);
      if (def_.titleOnOwnPage)
        newPage();
      else
        pageHeader();
    } else {
      startPage();
    }
    switch (clauses_.scope) {
      case Scope::All:
        check(data_.goTop(), "moving to the first record");
        break;
      case Scope::Record:
        check(data_.goTo(clauses_.scopeCount), "moving to the record");
        break;
      case Scope::Next:
      case Scope::Rest:
        break;
    }
    std::vector<host::Value> keys(def_.groups.size()), lastKeys;
    int64_t lastRecord = 0, examined = 0;
    bool any = false;
    while (!data_.eof()) {
      if (clauses_.scope == Scope::Next && examined >= clauses_.scopeCount) break;
      if (clauses_.scope == Scope::Record && examined >= 1) break;
      // Counted before the FOR test, so a NEXT scope limits the records looked at, not those
      // printed.
      ++examined;
      // A false WHILE ends the walk, while a false FOR skips just that record.
      if (whileExpr_ && !condition(whileExpr_, clauses_.whileCondition, "WHILE clause")) break;
      if (!forExpr_ || condition(forExpr_, clauses_.forCondition, "FOR clause")) {
        for (size_t g = 0; g < keys.size(); ++g)
          keys[g] = evaluate(groupExprs_[g], def_.groups[g].expression,
                             "group '" + def_.groups[g].name + "'");
        size_t changed = 0;
        if (any) {
          while (changed < keys.size() && sameKey(keys[changed], lastKeys[changed])) ++changed;
          if (changed < keys.size()) {
            int64_t here = data_.recordNumber();
            // Footers are evaluated with the data on the group's last printed record, so their
            // fields show the group that ends; afterwards the walk returns to the record that
            // began the new one.
            check(data_.goTo(lastRecord), "returning to the group's last record");
            groupFooters(changed);
            check(data_.goTo(here), "moving to the next group");
          }
        }
        for (size_t g = changed; g < keys.size(); ++g) {
          openGroups_ = g;  // a header that moves to a new page is not repeated above itself
          // The pageHasBody_ test avoids an empty page when the group already starts at the top of
          // one.
          if (def_.groups[g].newPage && pageHasBody_) newPage();
          place(def_.groups[g].header);
        }
        openGroups_ = keys.size();
        // Taken before the record is added, so that place() can undo its share of the page totals
        // if the detail band moves on.
        std::vector<VariableState> snapshot = pageVariables();
        for (size_t i = 0; i < vars_.size(); ++i) accumulate(i);
        // Without the detail band the record still counts in the variables and in printed_.
        if (!clauses_.summaryOnly) place(def_.detail, &snapshot);
        lastKeys = keys;
        lastRecord = data_.recordNumber();
        any = true;
        ++printed_;
      }
      if (clauses_.scope == Scope::Record) break;
      check(data_.skip(), "moving to the next record");
    }
    if (any) {
      // The loop may have run past the last printed record or to the end of the data; the closing
      // footers and the summary need that record's values.
      check(data_.goTo(lastRecord), "returning to the last record");
      groupFooters(0);
    }
    // No group is open any more, so a page break in the summary must not repeat group headers.
    openGroups_ = 0;
    if (def_.summary.present) {
      if (def_.summaryOnOwnPage && pageHasBody_) newPage();
      place(def_.summary);
    }
    // newPage() places the footer for earlier pages; the last page gets its own here.
    finishPage();
  }

  const ReportClauses& clauses_;
  ReportDataSource& data_;
  ExpressionEvaluator& eval_;
  std::unique_ptr<LaidOutReport> out_;
  const ReportDefinition& def_;  // the copy the laid-out report holds

  std::vector<std::unique_ptr<ReportExpression>> owned_;
  std::unordered_map<const BandItem*, ReportExpression*> items_;
  std::vector<ReportExpression*> groupExprs_, variableExprs_;
  ReportExpression* forExpr_ = nullptr;
  ReportExpression* whileExpr_ = nullptr;
  std::vector<VariableState> vars_;

  double y_ = 0;
  bool pageHasBody_ = false;
  bool onTitlePage_ = false;
  size_t openGroups_ = 0;  // groups whose headers a page break repeats
  int64_t printed_ = 0;
};

}  // namespace

// The engine lives for this call only. The result keeps its own copy of the definition, but data
// and evaluator are used by reference, with the record pointer and published variables left
// changed.
LayoutResult layoutReport(const ReportDefinition& definition, const ReportClauses& clauses,
                          ReportDataSource& data, ExpressionEvaluator& evaluator) {
  return Engine(definition, clauses, data, evaluator).run();
}

}  // namespace host::report
