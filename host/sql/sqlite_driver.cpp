// The SQLite driver: one statement at a time, parameters bound.
#include <sqlite3.h>

#include "host/core/class_builder.h"
#include "host/core/text.h"
#include "host/sql/sql_driver.h"

namespace host::sql {
namespace {

class SqliteDriver : public SqlDriver {
 public:
  explicit SqliteDriver(sqlite3* db) : db_(db) {}
  ~SqliteDriver() override { sqlite3_close_v2(db_); }
  bool connected() const override { return db_ != nullptr; }

  // Compiles the statement, checks it, binds the values, names the columns, then steps through the
  // rows. out is left untouched until the checks have passed, but a failure while stepping can
  // leave it with the rows read so far.
  bool execute(const std::string& sql, const std::vector<Value>& params, ResultSet& out,
               std::string& message) override {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    // Compiles only the first statement in the text and points tail at what follows it.
    if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &st, &tail) != SQLITE_OK) {
      message = sqlite3_errmsg(db_);
      return false;
    }
    // Finalizes the statement on each return below; finalizing a null one does nothing.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    // Blank text or a lone comment compiles to no statement, which counts as success with an empty
    // result.
    if (!st) {
      out = ResultSet{};
      return true;
    }
    // "SELECT 1; " passes, while "SELECT 1; SELECT 2" is refused before anything runs.
    if (tail && !trim(tail).empty()) {
      message = "only one statement can be run at a time";
      return false;
    }
    // SQLite reports the highest parameter number, so a lone ?3 asks for three values. A parameter
    // left unbound would silently be read as NULL.
    if (sqlite3_bind_parameter_count(st) != int(params.size())) {
      message = "statement has " + std::to_string(sqlite3_bind_parameter_count(st)) +
                " parameters, " + std::to_string(params.size()) + " values given";
      return false;
    }
    for (size_t i = 0; i < params.size(); ++i) data::bindParameter(st, int(i) + 1, params[i]);
    out = ResultSet{};
    int ncol = sqlite3_column_count(st);
    out.hasRows = ncol > 0;
    // Stays all false, so inferFields works out each column's type from the values.
    std::vector<bool> known(size_t(ncol), false);
    for (int c = 0; c < ncol; ++c) {
      data::FieldDef f;
      data::FieldDef probe;
      probe.name = sqlite3_column_name(st, c);
      probe.type = Type::Logical;
      Error ignored;
      // A column name that cannot serve as a field name is replaced by its position: the second
      // column becomes EXP_2.
      f.name = data::normaliseField(probe, ignored) ? probe.name : "EXP_" + std::to_string(c + 1);
      // A repeated name gets its position added, so a third column that repeats an earlier name
      // ends in _3.
      for (const auto& g : out.fields)
        if (g.name == f.name) f.name += "_" + std::to_string(c + 1);
      f.nullable = true;
      out.fields.push_back(f);
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::vector<Value> row;
      for (int c = 0; c < ncol; ++c) {
        // The type is asked for each value, since SQLite lets rows of one column hold different
        // types. Text and blobs both take the default branch, with their length in bytes so that
        // embedded zeros survive.
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_NULL:
            row.push_back(Value::null());
            break;
          case SQLITE_INTEGER:
            row.push_back(Value(int64_t(sqlite3_column_int64(st, c))));
            break;
          case SQLITE_FLOAT: {
            double d = sqlite3_column_double(st, c);
            row.push_back(Value(d, glue::naturalDecimals(d)));
            break;
          }
          default:
            row.push_back(
                Value(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                  size_t(sqlite3_column_bytes(st, c)))));
        }
      }
      out.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      message = sqlite3_errmsg(db_);
      return false;
    }
    out.affected = ncol > 0 ? int64_t(out.rows.size()) : sqlite3_changes64(db_);
    inferFields(out, known);
    return true;
  }

 private:
  sqlite3* db_;
};

}  // namespace

std::unique_ptr<SqlDriver> connectSqlite(const std::string& path, std::string& message) {
  sqlite3* db = nullptr;
  // SQLITE_OPEN_NOMUTEX leaves out the connection's own locking, so two threads must not use it at
  // the same time.
  if (sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which carries the message and has to be closed.
    message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    return nullptr;
  }
  // A statement that meets another connection's lock retries for up to 10 seconds before it fails
  // as busy.
  sqlite3_busy_timeout(db, 10000);
  return std::make_unique<SqliteDriver>(db);
}

}  // namespace host::sql
