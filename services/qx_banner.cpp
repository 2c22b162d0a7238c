// qxBanner: the banner and log tables, picking, counting, adding and deleting banners.
#include "services/qx_banner.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_errors.h"
#include "host/data/data_session.h"
#include "host/data/field.h"
#include "host/data/lock_file.h"
#include "host/sys/diagnostics.h"
#include "host/sys/path.h"
#include "host/sys/unique_name.h"
#include "http/request.h"

namespace services {

using host::Type;
using host::Value;
using host::data::Cursor;
using host::data::FieldDef;

namespace {

// Picks made again when the banner picked reached its limit in another process meanwhile.
constexpr int kPickAttempts = 20;

// A count holds its banner's record for one short write, but a busy machine can keep the holder
// from letting go for longer than the server's usual lock wait; a count given up is a count
// lost, so counting waits up to five seconds for the record.
constexpr int kCountLockRetries = 5000 / int(host::data::LockFile::kRetryInterval.count());

// Raises the runtime's lock retries for the life of the object and puts the old value back on
// every way out, early returns included. With a retry interval of 50 ms, five seconds would be 100
// retries. Without a current runtime it does nothing.
class CountingLockWait {
 public:
  CountingLockWait() : rt_(host::Runtime::current()) {
    if (!rt_) return;
    saved_ = rt_->settings().reprocess;
    // The larger value wins, so a server already set to wait longer is not cut short.
    rt_->settings().reprocess = std::max(saved_, kCountLockRetries);
  }
  ~CountingLockWait() {
    if (rt_) rt_->settings().reprocess = saved_;
  }
  // A copy would restore the setting a second time, possibly in the middle of another wait.
  CountingLockWait(const CountingLockWait&) = delete;
  CountingLockWait& operator=(const CountingLockWait&) = delete;

 private:
  host::Runtime* rt_;
  int saved_ = 0;
};

// Null when the thread has no current runtime; openShared and withExclusive turn that into an
// error.
host::data::DataSession* dataSession() {
  host::Runtime* rt = host::Runtime::current();
  return rt ? &host::data::dataSession(*rt) : nullptr;
}

std::string textOf(const Value& v) { return v.isText() ? v.str() : std::string(); }
double numberOf(const Value& v) { return v.isNumber() ? v.number() : 0; }
std::string trimmed(const Value& v) { return std::string(host::trim(textOf(v))); }

// A table without the named field reads as empty text here, and as 0 in fieldNumber, instead of
// failing.
std::string fieldText(const Cursor& c, std::string_view name) {
  const int i = c.fieldIndex(name);
  return i < 0 ? std::string() : textOf(c.field(i));
}
double fieldNumber(const Cursor& c, std::string_view name) {
  const int i = c.fieldIndex(name);
  return i < 0 ? 0 : numberOf(c.field(i));
}

// The browser and address of the request object, empty without one.
std::pair<std::string, std::string> requestSource(const host::Ref<host::Object>& request) {
  auto* r = dynamic_cast<http::qxRequest*>(request.get());
  // The cast gives null both for no request and for an object of another class, and both are
  // logged with empty texts.
  if (!r) return {};
  return {r->GetBrowser(), r->GetIPAddress()};
}

// Both ends are included and n must be at least 1, which GetBanner checks before calling.
int randomFromOneTo(int n) {
  // One generator per thread needs no lock. The clock is mixed into the seed in addition to the
  // random device.
  thread_local std::mt19937 generator(
      std::random_device{}() ^
      unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
  return std::uniform_int_distribution<int>(1, n)(generator);
}

// A header value loses CR and LF: a stored target must not add lines to the reply.
std::string headerValue(std::string_view text) {
  // For example, a, CR, LF, b becomes ab.
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

const host::data::FieldList& bannerFields() {
  // Built once and shared by all callers. The width of 9 for BANNERID is also the limit that
  // findBanner applies to ids.
  static const host::data::FieldList fields{
      FieldDef{"BANNERID", Type::Character, 9, 0, false},
      FieldDef{"IMAGE", Type::Character, 128, 0, false},
      FieldDef{"LINK", Type::Character, 128, 0, false},
      FieldDef{"REDIRECT", Type::Character, 128, 0, false},
      FieldDef{"IMGTAGS", Type::Character, 40, 0, false},
      FieldDef{"HREFTAGS", Type::Character, 40, 0, false},
      FieldDef{"ORDER", Type::Numeric, 2, 0, false},
      FieldDef{"TYPE", Type::Character, 15, 0, false},
      FieldDef{"HITS", Type::Integer, 4, 0, false},
      FieldDef{"MAXHITS", Type::Integer, 4, 0, false},
      FieldDef{"CLICKS", Type::Integer, 4, 0, false},
      FieldDef{"PASSWORD", Type::Character, 10, 0, false},
  };
  return fields;
}

const host::data::FieldList& bannerLogFields() {
  // LogBanner writes these fields by position, 0 to 5, so their order here must match its list.
  static const host::data::FieldList fields{
      FieldDef{"TIMESTAMP", Type::DateTime, 8, 0, false},
      FieldDef{"BANNERID", Type::Character, 9, 0, false},
      FieldDef{"TYPE", Type::Numeric, 1, 0, false},
      FieldDef{"BROWSER", Type::Memo, 4, 0, false},
      FieldDef{"IPADDRESS", Type::Memo, 4, 0, false},
      FieldDef{"DATA", Type::Memo, 4, 0, false},
  };
  return fields;
}

// Anything but text leaves cDataPath as it was.
bool qxBanner::Init(const Value& dataPath) {
  if (dataPath.isText()) cDataPath = dataPath.str();
  return true;
}

// Closes the banner table only when lAutoClose is set; the log's cursor is not touched here.
void qxBanner::Destroy() {
  if (lAutoClose)
    if (auto* ds = dataSession()) ds->close(cAlias);
}

// Without a data path the name stays relative.
std::string qxBanner::bannerPath() const {
  return (cDataPath.empty() ? std::string() : host::sys::addTrailingSeparator(cDataPath)) +
         cBannerFile + ".dbf";
}

std::string qxBanner::logPath() const {
  return (cDataPath.empty() ? std::string() : host::sys::addTrailingSeparator(cDataPath)) +
         cBannerFile + "_LOG.dbf";
}

// Returns the cursor of the alias, creating the table first if its file does not exist. Null means
// that the error has been set.
Cursor* qxBanner::openShared(const std::string& path, const std::string& alias,
                             const host::data::FieldList& fields) {
  auto* ds = dataSession();
  if (!ds) return fail("no runtime is current"), nullptr;
  host::Error err;
  // An alias already open is selected and returned without looking at path, so a changed
  // cBannerFile or cDataPath takes effect only once the alias has been closed.
  if (Cursor* open = ds->find(alias)) return ds->select(alias, err), open;
  if (!host::sys::fileExists(Cursor::tableFileName(path))) {
    // Losing the race to another creator is fine: its table is opened instead.
    host::Error ignored;
    // A table just created is closed again, so that creator and latecomers alike go through the
    // shared open below.
    if (ds->createTable(path, fields, alias, ignored)) ds->close(alias);
  }
  if (ds->useShared(path, alias, err)) return ds->find(alias);
  fail(err.message);
  return nullptr;
}

void qxBanner::OpenTable() { openShared(bannerPath(), cAlias, bannerFields()); }
void qxBanner::OpenLog() { openShared(logPath(), logAlias(), bannerLogFields()); }
Cursor* qxBanner::banners() { return openShared(bannerPath(), cAlias, bannerFields()); }

// On success the cursor is left on the record found; ClickBanner, AddBanner and DeleteBanner all
// work on that position. The id must come in trimmed.
bool qxBanner::findBanner(Cursor& c, const std::string& id) {
  host::Error err;
  const int field = c.fieldIndex("BANNERID");
  // An empty id or one longer than the field names no banner (a prefix must not match).
  if (id.empty() || id.size() > 9) {
    // Moves past the last record, so that no caller is left standing on an unrelated banner.
    c.goBottom(err);
    c.skip(1, err);
    return false;
  }
  c.locate(
      [&](Cursor& row) {
        // The stored value is padded, so it is trimmed before the comparison, which is exact and
        // minds upper and lower case.
        return !row.isDeleted() && host::trimRight(textOf(row.field(field))) == id;
      },
      err);
  if (err.number) fail(err.message);
  return c.found() && !c.eof();
}

std::string qxBanner::bannerMarkup(const std::string& image, const std::string& link,
                                   const std::string& imageTags, const std::string& linkTags) {
  // Stored texts are padded to the field width, and trimming keeps those blanks out of the
  // addresses.
  std::string img = "<IMG SRC=\"" + std::string(host::trim(image)) + "\" BORDER=0 " +
                    std::string(host::trim(imageTags)) + ">";
  const std::string_view target = host::trim(link);
  // A banner without a link is shown as the bare image.
  if (target.empty()) return img;
  return "<A HREF=\"" + std::string(target) + "\" " + linkTags + ">" + img + "</a>";
}

// The result has to fit the 9 characters of BANNERID, as findBanner finds no longer id.
std::string qxBanner::newBannerId() { return host::sys::uniqueName().substr(1); }

// Returns copies of the banners that may be shown, in record order, by a single SQL statement or
// by moving the cursor. Both ways use the same test, so a change to the rule belongs in the
// lambda.
std::vector<qxBanner::Eligible> qxBanner::eligibleBanners(Cursor& c, const std::string& ofType,
                                                          host::Error& err) {
  std::vector<Eligible> rows;
  auto eligible = [&](const std::string& type, double hits, double limit) {
    // The type is compared as a prefix: TOP also takes TOPLEFT, and an empty text takes every
    // type. A limit of 0 means none; with a limit of 100, a banner at 99 hits is in and one at 100
    // is out.
    return type.compare(0, ofType.size(), ofType) == 0 && (limit == 0 || hits < limit);
  };
  // Every request of a page with a banner reads the table: in one statement, where the work
  // area is in record order with no filter a script set, rather than a move per record.
  static constexpr const char* kNames[] = {"TYPE",  "HITS", "MAXHITS", "ORDER",   "BANNERID",
                                           "IMAGE", "LINK", "IMGTAGS", "HREFTAGS"};
  if (!c.hasFilter() && c.order().empty()) {
    std::string sql = "SELECT _recno";
    int field[std::size(kNames)];
    // A field the table lacks is left out of the statement and marked by a negative index.
    for (size_t i = 0; i < std::size(kNames); ++i)
      if ((field[i] = c.fieldIndex(kNames[i])) >= 0)
        sql += ", " + host::data::quoteName(c.fields()[size_t(field[i])].name);
    sql += " FROM " + c.sqlTable() + " WHERE _deleted = 0 ORDER BY _recno";
    if (sqlite3_stmt* st = c.keptStatement(sql, err)) {
      int rc;
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Value v[std::size(kNames)];
        // Column 0 is the record number. The column counter moves on only for fields that were
        // selected, so values stay matched to their names; the others keep an unset value and read
        // as empty or 0.
        for (int i = 0, column = 1; i < int(std::size(kNames)); ++i)
          if (field[i] >= 0)
            v[i] = host::data::readStored(st, column++, c.fields()[size_t(field[i])]);
        if (!eligible(textOf(v[0]), numberOf(v[1]), numberOf(v[2]))) continue;
        rows.push_back({sqlite3_column_int64(st, 0), numberOf(v[3]), numberOf(v[2]), textOf(v[4]),
                        textOf(v[5]), textOf(v[6]), textOf(v[7]), textOf(v[8])});
      }
      // The statement is kept by the cursor for the next request, so it is reset and not
      // finalized.
      sqlite3_reset(st);
      if (rc != SQLITE_DONE) err = host::makeError(host::data::kErrQuery, "reading the banners");
      return rows;
    }
    // No statement and no error falls through to the record loop; an error ends the call.
    if (err.number) return rows;
  }
  for (c.goTop(err); !err.number && !c.eof(); c.skip(1, err)) {
    if (c.isDeleted()) continue;
    const double limit = fieldNumber(c, "MAXHITS");
    if (!eligible(fieldText(c, "TYPE"), fieldNumber(c, "HITS"), limit)) continue;
    rows.push_back({c.recno(), fieldNumber(c, "ORDER"), limit, fieldText(c, "BANNERID"),
                    fieldText(c, "IMAGE"), fieldText(c, "LINK"), fieldText(c, "IMGTAGS"),
                    fieldText(c, "HREFTAGS")});
  }
  return rows;
}

// Picks from the eligible banners, counts the display and only then builds the markup. A negative
// or missing number picks at random, 0 counts as 1, and a number beyond the last eligible banner
// gives empty text.
std::string qxBanner::GetBanner(const Value& number, const Value& type) {
  host::data::KeepSelection keep(dataSession());
  // Clamped before the conversion, because turning a double outside the range of int into an int
  // is undefined.
  const int asked = number.isNumber() ? int(std::clamp(number.number(), -1.0, 1e9)) : -1;
  // Without a type the prefix is two blanks, which fits banners whose padded type field is blank.
  const std::string ofType = type.isText() ? type.str() : std::string("  ");
  Cursor* c = banners();
  if (!c) return {};

  using Test = host::data::FieldTest;
  // A banner that another process took to its limit after it was read is not shown: the pick
  // is made again from what is eligible then.
  for (int attempt = 0; attempt < kPickAttempts; ++attempt) {
    host::Error err;
    std::vector<Eligible> rows = eligibleBanners(*c, ofType, err);
    if (err.number) return fail(err.message), std::string();
    // The sort is stable, so banners with equal ORDER keep their record order and a given number
    // means the same banner from call to call.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Eligible& a, const Eligible& b) { return a.order < b.order; });
    const int n = int(rows.size());
    int wanted = asked < 0 ? (n > 0 ? randomFromOneTo(n) : 0) : std::max(asked, 1);
    if (n == 0 || wanted > n) return {};

    const Eligible& chosen = rows[size_t(wanted - 1)];
    CountingLockWait wait;
    if (chosen.limit == 0) {
      // Without a limit a display only adds to the count, in a round shared with the displays
      // that other servers count at the same moment.
      if (!c->addToRecord(chosen.recno, c->fieldIndex("HITS"), 1, err))
        return fail(err.message), std::string();
    } else {
      // The display is counted in the write itself, and only while the banner is below its
      // limit.
      std::vector<Test> tests{
          {c->fieldIndex("BANNERID"), Test::Op::Equal, Value(chosen.id)},
          {c->fieldIndex("HITS"), Test::Op::Less, Value::number(chosen.limit, 0)}};
      // Two servers may both read 99 hits with a limit of 100. The first write makes it 100; the
      // second finds 100 not below 100, matches nothing, and its pick is made again.
      bool matched = false;
      if (!c->updateIf(chosen.recno, {{c->fieldIndex("HITS"), Value(1), true}}, tests, matched,
                       err))
        return fail(err.message), std::string();
      if (!matched) continue;
    }
    // Logged only once the display has been counted. Type 1 stands for a display, and ClickBanner
    // logs 0 for a click.
    if (lLogHits) {
      auto [browser, address] = requestSource(oRequest);
      LogBanner(Value(chosen.id), Value(1), Value(browser), Value(address), Value(""));
    }
    // The number after the one shown, wrapping at the end: with three banners 1 gives 2 and 3
    // gives 1. With a single banner it comes back to itself, and -1 is stored, which means random
    // when passed as number.
    const int next = wanted % n + 1;
    nCurrentBanner = next == wanted ? -1 : next;
    return bannerMarkup(chosen.image, chosen.link, chosen.imageTags, chosen.linkTags);
  }
  // Every attempt lost its banner to the limit; the result is empty, with no error set.
  return {};
}

std::string qxBanner::ClickBanner(const Value& id) {
  std::string target;
  {
    host::data::KeepSelection keep(dataSession());
    Cursor* c = banners();
    if (!c || !findBanner(*c, trimmed(id))) return {};
    // The stored id goes into the test of the write below: should the record hold another banner
    // by then, that banner gets no click.
    const std::string storedId = fieldText(*c, "BANNERID");
    const int64_t recno = c->recno();
    // Read before the write, so the target is known even when counting fails.
    target = headerValue(host::trim(fieldText(*c, "REDIRECT")));
    host::Error err;
    bool matched = false;
    using Test = host::data::FieldTest;
    CountingLockWait wait;
    // The visitor still goes on to the target; the count that could not be made is not silent.
    if (!c->updateIf(recno, {{c->fieldIndex("CLICKS"), Value(1), true}},
                     {{c->fieldIndex("BANNERID"), Test::Op::Equal, Value(storedId)}}, matched,
                     err)) {
      fail(err.message);
      host::sys::logDiagnostic("qxBanner",
                               "click on banner " + storedId + " not counted: " + err.message);
    }
    if (lLogClicks) {
      auto [browser, address] = requestSource(oRequest);
      LogBanner(Value(storedId), Value(0), Value(browser), Value(address), Value(""));
    }
  }
  // Here the reply goes out through the context's Response object, so the text returned is empty.
  // Otherwise the caller gets the complete redirect header, ended by its blank line.
  if (lASP) {
    Value response = oContext ? oContext->get("Response") : Value();
    if (host::Ref<host::Object> r = response.isObject() ? response.object() : nullptr) {
      Value ignored;
      Value to[] = {Value(target)};
      r->callMethod("Redirect", to, ignored);
      r->callMethod("Flush", {}, ignored);
    }
    return {};
  }
  return "HTTP/1.0 302 Moved\r\nContent-type: text/html\r\nLocation: " + target + "\r\n\r\n";
}

// The numbers are positions in bannerLogFields. A type that is not a number is stored as 0, the
// value used for clicks, and texts that are missing are stored empty.
void qxBanner::LogBanner(const Value& id, const Value& type, const Value& browser,
                         const Value& address, const Value& data) {
  host::data::KeepSelection keep(dataSession());
  Cursor* log = openShared(logPath(), logAlias(), bannerLogFields());
  if (!log) return;
  host::Error err;
  if (!log->append({{0, Value(host::DateTime::now())},
                    {1, Value(textOf(id))},
                    {2, Value::number(type.isNumber() ? type.number() : 0, 0)},
                    {3, Value::memo(textOf(browser))},
                    {4, Value::memo(textOf(address))},
                    {5, Value::memo(textOf(data))}},
                   err))
    fail(err.message);
}

// An id that is found changes that banner and leaves its HITS and CLICKS alone. An unknown id is
// added under that id, and an empty one gets a new id; both start with counts of 0.
bool qxBanner::AddBanner(const Value& image, const Value& link, const Value& redirect,
                         const Value& imageTags, const Value& linkTags, const Value& order,
                         const Value& type, const Value& maxHits, const Value& id) {
  if (trimmed(image).empty() || trimmed(link).empty())
    return fail("A banner needs an image and a link."), false;
  host::data::KeepSelection keep(dataSession());
  Cursor* c = banners();
  if (!c) return false;
  auto at = [&](const char* name) { return c->fieldIndex(name); };
  // Numbers that are missing become 0, which for MAXHITS means no limit.
  std::vector<std::pair<int, Value>> values{
      {at("IMAGE"), Value(textOf(image))},
      {at("LINK"), Value(textOf(link))},
      {at("REDIRECT"), Value(textOf(redirect))},
      {at("IMGTAGS"), Value(textOf(imageTags))},
      {at("HREFTAGS"), Value(textOf(linkTags))},
      {at("ORDER"), Value::number(numberOf(order), 0)},
      {at("TYPE"), Value(textOf(type))},
      {at("MAXHITS"), Value::number(numberOf(maxHits), 0)},
  };
  std::string bannerId = trimmed(id);
  host::Error err;
  bool ok;
  if (!bannerId.empty() && findBanner(*c, bannerId)) {
    ok = c->replace(values, err);  // every value checked first, then one write
  } else {
    if (bannerId.empty()) bannerId = newBannerId();
    values.emplace_back(at("BANNERID"), Value(bannerId));
    values.emplace_back(at("HITS"), Value::integer(0));
    values.emplace_back(at("CLICKS"), Value::integer(0));
    ok = c->append(values, err);
  }
  if (!ok) fail(err.message);
  return ok;
}

// Runs work with the table opened for this process alone, then opens it shared again whatever
// happened. The alias gets a new cursor, so a Cursor pointer from before the call must not be used
// after it.
bool qxBanner::withExclusive(const std::string& path, const std::string& alias,
                             const host::data::FieldList& fields,
                             const std::function<bool(Cursor&)>& work) {
  auto* ds = dataSession();
  if (!ds) return fail("no runtime is current"), false;
  // Our own shared use would stand in the way of the exclusive open.
  ds->close(alias);
  host::data::OpenOptions exclusive;
  exclusive.exclusive = true;
  host::Error err;
  bool ok = false;
  if (!host::sys::fileExists(Cursor::tableFileName(path))) {
    ok = true;  // nothing to pack: the shared open below creates it
  } else if (ds->use(path, exclusive, alias, err)) {
    ok = work(*ds->find(alias));
    ds->close(alias);
  } else {
    fail(err.message);
  }
  openShared(path, alias, fields);
  return ok;
}

// True once the record is marked as deleted, even if the pack could not be done; the error text
// may then be set all the same.
bool qxBanner::DeleteBanner(const Value& id) {
  host::data::KeepSelection keep(dataSession());
  Cursor* c = banners();
  if (!c || !findBanner(*c, trimmed(id))) return false;
  host::Error err;
  if (!c->deleteRecord(err)) return fail(err.message), false;
  // Packed only with the table to ourselves; otherwise the record stays marked until then.
  withExclusive(bannerPath(), cAlias, bannerFields(), [&](Cursor& t) { return t.pack(err); });
  return true;
}

// Packing removes the marked records for good. It fails with the error set while another process
// has the table open.
bool qxBanner::Reindex() {
  host::data::KeepSelection keep(dataSession());
  host::Error err;
  return withExclusive(bannerPath(), cAlias, bannerFields(), [&](Cursor& t) {
    if (!t.pack(err)) return fail(err.message), false;
    return true;
  });
}

// With a date or date-time, entries stamped earlier are deleted before the pack; an entry exactly
// at the cutoff stays. With any other value the log is only packed.
bool qxBanner::ReindexLog(const Value& before) {
  host::data::KeepSelection keep(dataSession());
  host::Error err;
  return withExclusive(logPath(), logAlias(), bannerLogFields(), [&](Cursor& t) {
    if (before.isDate() || before.isDateTime()) {
      const host::DateTime cutoff =
          before.isDate() ? host::DateTime::fromDate(before.date()) : before.dateTime();
      const int stamp = t.fieldIndex("TIMESTAMP");
      for (t.goTop(err); !err.number && !t.eof(); t.skip(1, err)) {
        const Value& when = t.field(stamp);
        // The delete comes last in the condition, so the loop is left early only when a delete
        // that was due has failed. Entries without a date-time are kept.
        if (!t.isDeleted() && when.isDateTime() && when.dateTime() < cutoff && !t.deleteRecord(err))
          break;
      }
      // Checked before the pack, so a clean-up that stopped halfway reports its error instead of
      // going on.
      if (err.number) return fail(err.message), false;
    }
    if (!t.pack(err)) return fail(err.message), false;
    return true;
  });
}

HOST_DEFINE_CLASS(qxBanner, "qxBanner")
void qxBanner::describe(host::ClassBuilder<qxBanner>& c) {
  using B = qxBanner;
  // Only what is listed here can be reached by name; helpers such as findBanner and withExclusive
  // stay internal.
  c.property("cBannerFile", &B::cBannerFile)
      .property("cAlias", &B::cAlias)
      .property("cDataPath", &B::cDataPath)
      .property("nCurrentBanner", &B::nCurrentBanner)
      .property("lAutoClose", &B::lAutoClose)
      .property("lASP", &B::lASP)
      .property("lLogHits", &B::lLogHits)
      .property("lLogClicks", &B::lLogClicks)
      .property("oRequest", &B::oRequest)
      .property("oContext", &B::oContext)
      .property("cBaseUrl", &B::cBaseUrl)
      .property("cPageFoot", &B::cPageFoot)
      .property("cErrorMsg", &B::cErrorMsg)
      .method("Init", &B::Init)
      .method("GetBanner", &B::GetBanner)
      .method("ClickBanner", &B::ClickBanner)
      .method("LogBanner", &B::LogBanner)
      .method("AddBanner", &B::AddBanner)
      .method("DeleteBanner", &B::DeleteBanner)
      .method("HandleHTMLRequest", &B::HandleHTMLRequest)
      .method("OpenTable", &B::OpenTable)
      .method("OpenLog", &B::OpenLog)
      .method("Reindex", &B::Reindex)
      .method("ReindexLog", &B::ReindexLog);
}

void registerBannerClasses() { host::ClassTable::global().add<qxBanner>(); }

}  // namespace services
