// Installing the member schema on a database and copying the member tables into it.
#include "app/member_sql.h"

#include <memory>
#include <vector>

#include "app/member_data.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/data/sql_schema.h"
#include "host/sys/progress_bar.h"
#include "process/session_schema.h"
#include "server/request_log_sql.h"
#include "services/queue_schema.h"

namespace app {
namespace {

using host::Value;

// Succeeds only when Execute returns the number 1. Otherwise message takes the text Execute
// returned, or the connection's cErrorMsg when the result is no text. A success leaves message as
// it was. A query that names a result cursor leaves it to the caller to close.
bool run(host::sql::qxSQLConnection& c, const std::string& sql, const std::vector<Value>& params,
         std::string& message, const std::string& cursor = {}) {
  Value r = c.Execute(sql, cursor, params);
  if (r.isNumber() && r.number() == 1) return true;
  message = r.isText() ? r.str() : c.cErrorMsg;
  return false;
}

// One table's state across the two passes of the copy: source stays open from the first check to
// the insert loop, and copied points into the caller's CopiedRows, so resetting that struct also
// resets the count.
struct TableCopy {
  std::string name;
  const host::data::FieldList* fields;
  std::unique_ptr<host::data::Cursor> source;
  int64_t* copied;
};

// Rows a database table holds, -1 when it cannot be counted.
int64_t rowsIn(host::sql::qxSQLConnection& c, const std::string& table, std::string& message) {
  if (!run(c, "SELECT count(*) FROM " + table, {}, message, "c_sqlcount")) return -1;
  auto& ds = host::data::dataSession(*host::Runtime::current());
  host::data::Cursor* r = ds.find("c_sqlcount");
  // The number is taken out before the close below, because r points at the session's cursor.
  int64_t n = r ? int64_t(r->field(0).number()) : -1;
  ds.close("c_sqlcount");
  return n;
}

}  // namespace

bool installMemberSchema(host::sql::qxSQLConnection& connection, std::string& message) {
  // One transaction covers the member schema, so a statement that fails midway takes the earlier
  // ones back with it.
  if (!run(connection, "BEGIN", {}, message)) return false;
  for (const std::string& statement : memberSqlSchema())
    if (!run(connection, statement, {}, message)) {
      // The rollback reports into its own string, so message still holds the error of the
      // statement that failed.
      std::string ignored;
      run(connection, "ROLLBACK", {}, ignored);
      return false;
    }
  // The member schema is committed before the three shared schemas are installed. If one of those
  // fails, the result is false and the later ones are not tried, but the member tables stay.
  if (!run(connection, "COMMIT", {}, message)) return false;
  // The sessions, the queue and the request log every node shares.
  return process::installSessionSchema(connection, message) &&
         services::installQueueSchema(connection, message) &&
         server::installRequestLogSchema(connection, message);
}

// Works in two passes: the first opens both sources and checks both targets, the second writes.
// Rows in the phones table therefore stop the copy before a single member is inserted.
bool copyMemberTables(const std::string& dataPath, host::sql::qxSQLConnection& connection,
                      CopiedRows& copied, std::string& message) {
  host::Runtime* rt = host::Runtime::current();
  std::vector<TableCopy> tables;
  tables.push_back({"member", &DRAV_Member::fields(), nullptr, &copied.members});
  tables.push_back({"phones", &DRAV_Phones::fields(), nullptr, &copied.phones});
  uint64_t total = 0;
  for (auto& t : tables) {
    host::Error err;
    host::data::OpenOptions shared;
    shared.readOnly = true;
    t.source = host::data::Cursor::open(dataPath + t.name, shared, rt, err);
    if (!t.source)
      return message = "the table " + dataPath + t.name + " cannot be opened: " + err.message,
             false;
    total += uint64_t(t.source->recordCount());
    int64_t present = rowsIn(connection, t.name, message);
    if (present < 0) return false;
    if (present > 0)
      return message = "the database's " + t.name + " table already holds " +
                       std::to_string(present) + " rows; nothing was copied",
             false;
  }
  if (!run(connection, "BEGIN", {}, message)) return false;
  // Gives false so that a failing step can return it directly. It keeps message and zeroes the
  // counts, since the rows counted so far are rolled back.
  auto abandon = [&] {
    std::string ignored;
    run(connection, "ROLLBACK", {}, ignored);
    copied = {};
    return false;
  };
  // Two empty tables would give a total of 0, so the bar gets at least 1.
  host::sys::ProgressBar bar("copying members", total ? total : 1);
  for (auto& t : tables) {
    // Columns, placeholders and row values all follow the order of the field list, which pairs
    // each ? with its column. Two fields PK and M_FNAME would give "pk, m_fname" and "?, ?".
    std::string columns, placeholders;
    for (const auto& f : *t.fields) {
      columns += (columns.empty() ? "" : ", ") + host::lower(f.name);
      placeholders += placeholders.empty() ? "?" : ", ?";
    }
    const std::string insert =
        "INSERT INTO " + t.name + " (" + columns + ") VALUES (" + placeholders + ")";
    host::Error err;
    host::data::Cursor& c = *t.source;
    for (c.goTop(err); !c.eof(); c.skip(1, err)) {
      bar.advance();
      if (c.isDeleted()) continue;
      std::vector<Value> row;
      for (const auto& f : *t.fields) {
        Value v;
        // A field that cannot be read is filled with its blank value, so the row keeps one value
        // for each placeholder.
        if (!c.field(f.name, v, err)) v = host::data::blankValue(f);
        row.push_back(v);
      }
      if (!run(connection, insert, row, message)) {
        message = t.name + " record " + std::to_string(c.recno()) + ": " + message;
        return abandon();
      }
      ++*t.copied;
    }
    // A read error can also end the loop, so it is checked before going on; otherwise a partly
    // read table could be committed.
    if (err.number) return message = err.message, abandon();
    // New keys continue after the copied ones.
    std::string seq = host::data::sqlKeySequence(t.name, "PK");
    // With false as the last argument, setval makes the given number itself the next key: a
    // highest pk of 7 gives 8, and an empty table gives 0 + 1 = 1.
    if (!run(connection,
             "SELECT setval('" + seq + "', (SELECT coalesce(max(pk), 0) + 1 FROM " + t.name +
                 ")::bigint, false)",
             {}, message, "c_sqlseq"))
      return abandon();
    host::data::dataSession(*rt).close("c_sqlseq");
  }
  bar.finish();
  // A failed COMMIT also goes through abandon, so the caller never sees counts for rows that were
  // not kept.
  return run(connection, "COMMIT", {}, message) || abandon();
}

}  // namespace app
