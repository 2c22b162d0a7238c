// The request log pages: the last entries with the hits-by-hour chart, the error log, and the
// purge of everything before today.
#include <cstdio>

#include "admin/maint_tables.h"
#include "admin/qx_maint.h"
#include "host/core/date.h"
#include "host/core/runtime.h"
#include "host/data/data_session.h"
#include "host/sys/path.h"
#include "http/url_coding.h"
#include "render/show_cursor.h"
#include "render/web_graphs.h"
#include "server/request_log.h"

namespace admin {
namespace {

using host::Value;

// Builds the request log pages by querying the log view into small cursors, copying their rows
// into a display cursor, and letting the table renderer draw the selected one. ShowLog picks the
// error list or the recent entries with the hourly chart; both lists pass through fillList, which
// masks the query text before it can reach the page. The log has to be flushed and its view opened
// before the queries run, and fillList must leave its result selected for the renderer. ClearLog
// purges older entries and ends by showing the log again.
constexpr int kListedEntries = 200;
// The chart covers the hours of the last day (a little less than 24 hours, so that the hour
// now running does not also begin the chart).
constexpr int64_t kChartSeconds = 86000;
const std::vector<std::pair<std::string, std::string>> kLogSource = {{"cgilog", server::kLogAlias}};

// "9,999,999".
std::string thousands(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return (n < 0 ? "-" : "") + out;
}

std::string text(const Value& v) { return v.isText() ? v.str() : std::string(); }

// Returns exactly width characters: cut at the first line break, then shortened or filled with
// blanks. With width 4, ab followed by a line break and cd gives ab and two blanks.
std::string firstLine(std::string s, size_t width) {
  if (size_t cut = s.find_first_of("\r\n"); cut != std::string::npos) s.resize(cut);
  s.resize(width, ' ');
  return s;
}

// An absent object, an absent property and a value that is not text give an empty string alike, so
// the caller can pass on an empty result of maintSettings unchecked.
std::string configText(const host::Ref<host::Object>& o, std::string_view name) {
  Value v;
  return o && o->getProperty(name, v) && v.isText() ? v.str() : std::string();
}

host::Ref<host::Object> maintSettings(server::qxServer* server) {
  Value v;
  if (server && server->oConfig && server->oConfig->getProperty("oqxMaint", v) && v.isObject())
    return v.object();
  return {};
}

// The rows of the list: the source cursor's rows copied into a cursor of the shown columns, the
// query text masked where it names a secret.
struct ListColumn {
  const char* name;
  host::Type type;
  int width, decimals;
  // The source column, and whether it is the query text (first line only when cut).
  const char* source;
  bool query = false;
};

// Copies the rows of from into a fresh cursor named to, closes from and selects to. A false return
// means there is nothing to draw, and the caller answers with err.
bool fillList(host::data::DataSession& session, const std::string& from, const std::string& to,
              const std::vector<ListColumn>& columns, int queryWidth, host::Error& err) {
  host::data::FieldList fields;
  for (const auto& c : columns) fields.push_back({c.name, c.type, c.width, c.decimals, false});
  session.close(to);
  if (session.createCursor(to, fields, err) == 0) return false;
  host::data::Cursor* in = session.find(from);
  host::data::Cursor* out = session.find(to);
  if (!in || !out || !in->goTop(err)) return false;
  std::vector<std::vector<Value>> rows;
  for (; !in->eof(); in->skip(1, err)) {
    std::vector<Value> row;
    for (const auto& c : columns) {
      Value v;
      in->field(c.source, v, err);
      if (c.query) {
        // Masking runs on the whole text before the cut to one line, so a shortened value is cut
        // from masked text. A queryWidth of 0 keeps the whole text as a memo.
        std::string q = maskSecrets(text(v));
        v = queryWidth > 0 ? Value(firstLine(q, size_t(queryWidth))) : Value::memo(q);
      } else if (c.type == host::Type::Character) {
        std::string t = text(v);
        v = Value(t.substr(0, size_t(c.width)));
      }
      row.push_back(v);
    }
    rows.push_back(std::move(row));
  }
  session.close(from);
  return out->appendRows(rows, err) && session.select(to, err);
}

}  // namespace

void qxMaint::ShowLog() {
  host::Runtime* rt = host::Runtime::current();
  if (!rt || !oServer) return;
  auto& session = host::data::dataSession(*rt);
  server::RequestLog& log = oServer->requestLog();
  // Entries still held by the log are written out first, so that the counts and lists below
  // include them.
  log.flush();
  host::Error err;
  if (!log.openView(err))
    return ErrorMsg("The log cannot be shown", host::htmlTextEncoded(err.message));
  const Value midnight(host::DateTime::fromDate(host::Date::today()));
  // On a database the view holds the newest records only: the counts are the database's.
  const host::DateTime since = midnight.dateTime().addSeconds(1);
  const int64_t total = log.onDatabase()
                            ? log.countSince()
                            : queryCount("SELECT COUNT(*) FROM cgilog", {}, kLogSource);
  // The table query leaves out an entry stamped exactly midnight, and the database count is
  // likewise asked from one second past it.
  const int64_t today = log.onDatabase() ? log.countSince(&since)
                                         : queryCount("SELECT COUNT(*) FROM cgilog WHERE time > ?",
                                                      {midnight}, kLogSource);
  const std::string listCursor = "c_maintlog";
  const std::string tableTags = "WIDTH=100% BORDER=1 style=\"font:normal normal 8pt Tahoma\"";

  // Finding ERROR anywhere in the third parameter is enough, in upper or lower case. ServerStatus
  // and ClearLog also arrive here, and for them the same parameter decides.
  if (http::toUpper(oRequest->QueryString(Value(3))).find("ERROR") != std::string::npos) {
    oResponse->HTMLHeader("Varnex Error Log");
    int64_t n = queryCursor(
        "SELECT time, querystr, script, memused FROM cgilog WHERE error ORDER BY time DESC", {},
        kLogSource, "c_mainterr", err);
    if (n < 0 || !fillList(session, "c_mainterr", listCursor,
                           {{"TIME", host::Type::DateTime, 8, 0, "TIME"},
                            {"QUERY_STRING", host::Type::Memo, 4, 0, "QUERYSTR", true},
                            {"SCRIPT", host::Type::Character, 60, 0, "SCRIPT"},
                            {"MEMORY", host::Type::Character, 8, 0, "MEMUSED"}},
                           0, err))
      return ErrorMsg("The log cannot be shown", host::htmlTextEncoded(err.message));
    char count[16];
    std::snprintf(count, sizeof count, "%10lld", static_cast<long long>(n));
    oResponse->Write(std::string("<b>Total Error Count: ") + count + "</b><p>");
    oResponse->Write("<br>");
  } else {
    oResponse->HTMLHeader("Varnex Log");
    oResponse->Write(" <b>Total Log: </b>" + thousands(total) + "<br>");
    const Value since(host::DateTime::now().addSeconds(-kChartSeconds));
    // Ordering by the latest hit keeps the hours in the order they passed: after midnight, 23
    // stands before 0, where ordering by the hour would put it last.
    int64_t hours = queryCursor(
        "SELECT CAST(HOUR(time) AS TEXT) AS hour, COUNT(*) AS hits_per_hour FROM cgilog "
        "WHERE time > ? GROUP BY HOUR(time) ORDER BY MAX(time)",
        {since}, kLogSource, "c_mainthours", err);
    int64_t n = queryCursor(
        "SELECT time, querystr, script, remoteaddr, duration, memused FROM cgilog "
        "ORDER BY time DESC LIMIT " +
            std::to_string(kListedEntries),
        {}, kLogSource, "c_maintlast", err);
    if (n < 0) return ErrorMsg("The log cannot be shown", host::htmlTextEncoded(err.message));
    oResponse->Write("<b>Today: </b>" + thousands(today) + "<br>");
    oResponse->Write("Displaying last " + std::to_string(n) + " Entries <p>");
    host::Error chartErr;
    // A failed hours query gives a negative number and so just drops the chart, while a failed
    // list query has already ended the page above.
    if (hours > 1) {
      auto settings = maintSettings(oServer.get());
      if (auto chart = qxWebGraphs::create(false, chartErr)) {
        const std::string physical =
            host::sys::addTrailingSeparator(configText(settings, "cHTMLPagePath")) + "temp/";
        std::string virtualPath = configText(settings, "cVirtualPath");
        // The image has a disk path and a web path, and both have to lead to the same temp folder.
        // A setting of /maint becomes /maint/temp/ here.
        if (virtualPath.empty() || virtualPath.back() != '/') virtualPath += '/';
        if (!host::sys::directoryExists(physical)) host::sys::makeDirectories(physical, 0700);
        chart->cCaption = "Varnex Server Hits by Hour";
        chart->nImageWidth = 850;
        chart->nImageHeight = 350;
        chart->nGraphType = 0;
        chart->nShowLegend = 0;
        chart->cPhysicalPath = physical;
        chart->cLogicalPath = virtualPath + "temp/";
        session.select("c_mainthours", chartErr);
        chart->ShowGraphFromCursor();
        std::string image = chart->GetOutput();
        if (!image.empty()) oResponse->Write("<center>" + image + "</center><p>");
        // A chart that could not be drawn leaves the page without it.
        rt->takePending();
      }
    }
    session.close("c_mainthours");
    // The 40 at the end matches the width of QUERY_STRING, so the first line of the query text
    // fills that column exactly.
    if (!fillList(session, "c_maintlast", listCursor,
                  {{"TIME", host::Type::DateTime, 8, 0, "TIME"},
                   {"QUERY_STRING", host::Type::Character, 40, 0, "QUERYSTR", true},
                   {"SCRIPT", host::Type::Character, 60, 0, "SCRIPT"},
                   {"IP", host::Type::Character, 40, 0, "REMOTEADDR"},
                   {"DURATION", host::Type::Numeric, 5, 2, "DURATION"},
                   {"MEMORY", host::Type::Character, 8, 0, "MEMUSED"}},
                  40, err))
      return ErrorMsg("The log cannot be shown", host::htmlTextEncoded(err.message));
  }
  // No cursor is named here: the renderer draws the one fillList selected. Encoding is needed
  // because query strings come from clients. Of the columns in both lists just DURATION is
  // numeric, so the sum concerns it alone.
  auto renderer = qxShowCursor::create(oResponse);
  renderer->lSumNumerics = true;
  renderer->lAlternateRows = true;
  renderer->lEncodeValues = true;
  renderer->cExtraTableTags = tableTags;
  renderer->ShowCursor();
  oResponse->HTMLFooter(adminLink());
  session.close(listCursor);
}

// The limit passed on is today's midnight, so today's entries stay. The purge needs the log for
// itself, which is why tables are closed before it and not after.
void qxMaint::ClearLog() {
  host::Runtime* rt = host::Runtime::current();
  if (!rt || !oServer) return;
  // Every table of this process is closed first: the log is opened again by its next write.
  host::data::dataSession(*rt).closeAll();
  if (!oServer->requestLog().purgeBefore(host::DateTime::fromDate(host::Date::today())))
    return ErrorMsg("The Log File was not cleared.", "Unable to get exclusive use of the log...");
  ShowLog();
}

}  // namespace admin
