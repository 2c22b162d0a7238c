// Queries, two-column tables and secret masking for the maintenance pages.
#include "admin/maint_tables.h"

#include <array>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/data_session.h"
#include "http/url_coding.h"
#include "render/show_cursor.h"

namespace admin {

using host::Value;

// Hands the statement to the data session of the current runtime and returns that call's result.
// Without a runtime it gives -1 and leaves err as it was, so callers test for a negative number,
// as queryCount does.
int64_t queryCursor(const std::string& sql, std::vector<Value> params,
                    const std::vector<std::pair<std::string, std::string>>& sources,
                    const std::string& cursor, host::Error& err) {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return -1;
  host::data::Query q;
  q.sql = sql;
  q.params = std::move(params);
  for (const auto& [name, alias] : sources) q.sources.push_back({name, alias, ""});
  q.cursor = cursor;
  return host::data::dataSession(*rt).runQuery(q, err);
}

// A missing runtime, a failed query, an empty result and a first field that is not a number all
// give 0. The error stays local, so a caller cannot tell these cases from a real count of 0.
int64_t queryCount(const std::string& sql, std::vector<Value> params,
                   const std::vector<std::pair<std::string, std::string>>& sources) {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return 0;
  auto& session = *&host::data::dataSession(*rt);
  host::data::KeepSelection keep(session);
  host::Error err;
  const std::string cursor = "c_maintcount";
  if (queryCursor(sql, std::move(params), sources, cursor, err) < 0) return 0;
  int64_t n = 0;
  if (host::data::Cursor* c = session.find(cursor); c && c->goTop(err) && !c->eof()) {
    const Value& v = c->field(0);
    if (v.isNumber()) n = int64_t(v.number());
  }
  session.close(cursor);
  return n;
}

void writeTwoColumnTable(qxResponse& response, const std::string& first, const std::string& second,
                         const std::vector<std::pair<std::string, std::string>>& rows) {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return;
  auto& session = host::data::dataSession(*rt);
  host::data::KeepSelection keep(session);
  host::Error err;
  const std::string cursor = "c_maintsettings";
  // The cursor name is fixed, so a table still open under it is closed before the new one is
  // created.
  session.close(cursor);
  // Starting at 1 keeps the column valid when every value is empty. The cap of 254 matches the cut
  // made on append: a longest value of 300 bytes gives a column of 254 and a text of 254 bytes.
  size_t width = 1;
  for (const auto& row : rows) width = std::max(width, row.second.size());
  host::data::FieldList fields = {
      {first, host::Type::Character, 40, 0, false},
      {second, host::Type::Character, int(std::min<size_t>(width, 254)), 0, false}};
  if (session.createCursor(cursor, fields, err) == 0) return;
  host::data::Cursor* c = session.find(cursor);
  for (const auto& [label, value] : rows)
    c->append({{0, Value(label)}, {1, Value(value.substr(0, 254))}}, err);
  // ShowCursor is given no cursor name, so this selection has to come before it.
  session.select(cursor, err);
  auto renderer = qxShowCursor::create(response.self());
  renderer->cTableBorder = "0";
  renderer->lAlternateRows = true;
  renderer->lEncodeValues = true;
  renderer->ShowCursor();
  session.close(cursor);
}

// A part counts anywhere in the lower-cased name: "X-Auth-Token" matches, and so does "Author",
// through "auth".
bool isSecretName(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kParts = {
      "pass", "pwd", "secret", "token", "session", "cookie", "auth", "credential", "apikey"};
  std::string lower = http::toLower(name);
  for (std::string_view part : kParts)
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

// Works pair by pair and keeps order and separators: "user=ann&pwd=x1&" becomes
// "user=ann&pwd=*****&". The loop condition admits start == size, which handles the empty piece
// after a final '&'.
std::string maskSecrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    size_t eq = pair.find('=');
    // The name is decoded only for the test, so "p%77d" is recognised as "pwd" while the output
    // keeps its original spelling. A piece without '=' is copied whole.
    if (eq != std::string_view::npos && isSecretName(http::urlDecode(pair.substr(0, eq))))
      out.append(pair.substr(0, eq + 1)).append("*****");
    else
      out.append(pair);
    if (end == text.size()) break;
    out += '&';
    start = end + 1;
  }
  return out;
}

}  // namespace admin
