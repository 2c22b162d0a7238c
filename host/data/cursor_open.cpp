// Cursor: creating table files and cursors, and the checks that refuse foreign or damaged files.
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <span>

#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/cursor_internal.h"
#include "host/data/data_errors.h"
#include "host/data/wal_checkpointer.h"
#include "host/sys/path.h"

namespace host::data {
namespace {

// Waits for another connection's write to finish. SQLite's own timeout handler sleeps in steps
// of up to 100 ms, which turns a busy shared table (many servers appending to one log) into a
// crawl; writes here take microseconds, so short sleeps that grow slowly serve them in turn.
int waitWhileBusy(void*, int attempt) {
  // Sum of the sleeps below: about 10 s before the write is given up as failed.
  if (attempt >= 10000) return 0;
  int micros = attempt < 50 ? 20 : (attempt < 500 ? 200 : 1000);
  struct timespec ts = {0, micros * 1000L};
  nanosleep(&ts, nullptr);
  return 1;
}

}  // namespace

std::unique_ptr<Cursor> Cursor::create(std::string_view pathIn, FieldList fields, Runtime* rt,
                                       Error& err) {
  std::string path = tableFileName(pathIn);
  if (fields.empty()) {
    err = dataError(kErrFieldDefinition, "Table '" + path + "' needs at least one field.", path);
    return nullptr;
  }
  for (auto& f : fields)
    if (!normaliseField(f, err)) return nullptr;
  for (size_t i = 0; i < fields.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (fields[i].name == fields[j].name) {
        err = dataError(kErrFieldDefinition, "Field name " + fields[i].name + " is duplicated.",
                        fields[i].name);
        return nullptr;
      }
  if (::access(path.c_str(), F_OK) == 0) {
    err = detail::fileError(kErrFileExists, path, "already exists.");
    return nullptr;
  }
  // The table is built under a private name and then linked into place, which fails when the
  // name exists: two processes creating the same table never write into one file, and the
  // loser never removes the winner's table.
  static std::atomic<unsigned> counter{0};
  std::string building =
      path + ".creating." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(building.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    err = detail::fileError(kErrFileNotFound, path,
                            std::string("cannot be created: ") + sqlite3_errmsg(db));
    sqlite3_close_v2(db);
    ::unlink(building.c_str());
    return nullptr;
  }
  std::string sql =
      "PRAGMA journal_mode=WAL; BEGIN;"
      "CREATE TABLE _varnex_meta (key TEXT PRIMARY KEY, value TEXT);"
      "INSERT INTO _varnex_meta VALUES ('format', '" +
      std::string(detail::kTableFormat) +
      "'), ('version', '1');"
      "CREATE TABLE _varnex_fields (pos INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT "
      "NULL,"
      " width INTEGER NOT NULL, decimals INTEGER NOT NULL, nullable INTEGER NOT NULL);"
      "CREATE TABLE _varnex_tags (name TEXT PRIMARY KEY, expression TEXT NOT NULL, sql TEXT NOT "
      "NULL);" +
      detail::createDataSql("data", fields) + ";";
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& f = fields[i];
    sql += "INSERT INTO _varnex_fields VALUES (" + std::to_string(i + 1) + ", '" + f.name + "', '" +
           typeCode(f.type) + "', " + std::to_string(f.width) + ", " + std::to_string(f.decimals) +
           ", " + (f.nullable ? "1" : "0") + ");";
  }
  sql += "COMMIT;";
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
  sqlite3_close_v2(db);  // the last connection: the WAL is checkpointed and removed
  if (rc != SQLITE_OK) {
    err = detail::fileError(kErrFileNotFound, path,
                            std::string("cannot be created: ") + (msg ? msg : ""));
    sqlite3_free(msg);
    ::unlink(building.c_str());
    return nullptr;
  }
  if (::link(building.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(building.c_str());
    err = e == EEXIST ? detail::fileError(kErrFileExists, path, "already exists.")
                      : detail::fileError(kErrFileNotFound, path,
                                          std::string("cannot be created: ") + std::strerror(e));
    return nullptr;
  }
  ::unlink(building.c_str());
  OpenOptions o;
  o.exclusive = true;
  return open(path, o, rt, err);
}

namespace {

// Runs a check whose rows are all "ok" when it finds nothing: the first other row, or the error
// that stopped it, is what it found.
std::string checkResult(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
  std::string result = "ok";
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const char* row = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (!row || std::strcmp(row, "ok") != 0) {
      result = row ? row : "(no result)";
      break;
    }
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) result = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  return result;
}

// The first 16 bytes of the main file, read through the connection's own file handle.
bool hasSqliteHeader(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods)
    return false;
  char header[16] = {};
  // A short read fills the rest with zeros, which no header matches.
  int rc = file->pMethods->xRead(file, header, sizeof header, 0);
  return rc == SQLITE_OK && std::memcmp(header, "SQLite format 3", 16) == 0;
}

}  // namespace

std::unique_ptr<Cursor> Cursor::open(std::string_view pathIn, const OpenOptions& options,
                                     Runtime* rt, Error& err) {
  std::string path = sys::resolvePath(tableFileName(pathIn));
  if (::access(path.c_str(), F_OK) != 0) {
    err = makeError(kErrFileNotFound, path);
    return nullptr;
  }
  std::unique_ptr<Cursor> c(new Cursor());
  c->rt_ = rt;
  c->path_ = path;
  c->exclusive_ = options.exclusive;
  c->readOnly_ = options.readOnly;
  c->table_ = "data";
  c->name_ = upper(sys::justStem(path));
  // The default alias is the file's stem made a name: other characters become underscores.
  for (char& ch : c->name_)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  if (c->name_.empty() || !std::isalpha(static_cast<unsigned char>(c->name_[0])))
    c->name_ = "T" + c->name_;
  c->alias_ = c->name_;

  // SQLite opens the file first and the header is read through its handle: SQLite would happily
  // treat an empty or foreign file as a new database and write to it, and a descriptor of our
  // own, closed after the check, would drop every POSIX lock this process's connections hold on
  // the file (another process could then take the file as unused and remove its log).
  int flags =
      (options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  const int opened = sqlite3_open_v2(path.c_str(), &c->db_, flags, nullptr);
  c->ownsDb_ = true;  // closed with the cursor, also when the open failed
  if (opened != SQLITE_OK) {
    err = detail::fileError(kErrNotTable, path,
                            std::string("cannot be opened: ") + sqlite3_errmsg(c->db_));
    return nullptr;
  }
  if (!hasSqliteHeader(c->db_)) {
    err = detail::fileError(kErrNotTable, path, "is not a table.");
    return nullptr;
  }

  std::string why;
  if (!c->lock_.open(detail::lockFileName(path), why)) {
    err = detail::fileError(kErrFileInUse, detail::lockFileName(path), "cannot be opened: " + why);
    return nullptr;
  }
  bool locked = options.exclusive ? c->lock_.lockExclusive(0) : c->lock_.lockShared(0);
  if (!locked) {
    err = detail::fileError(kErrFileInUse, path,
                            options.exclusive ? "is in use; it cannot be opened exclusively."
                                              : "is in use by another (opened exclusively).");
    return nullptr;
  }
  sqlite3_busy_handler(c->db_, waitWhileBusy, nullptr);
  sqlite3_extended_result_codes(c->db_, 1);

  // Validation reads only.
  auto damaged = [&](const std::string& why) {
    err = detail::fileError(kErrNotTable, path, why);
    return nullptr;
  };
  {
    sqlite3_stmt* st = nullptr;
    bool ours = sqlite3_prepare_v2(c->db_, "SELECT value FROM _varnex_meta WHERE key = 'format'",
                                   -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW &&
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) ==
                    detail::kTableFormat;
    int code = sqlite3_errcode(c->db_);
    sqlite3_finalize(st);
    if (!ours) {
      if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT)
        return damaged(std::string("is damaged: ") + sqlite3_errstr(code) + ".");
      return damaged("is not a table.");
    }
  }
  {
    // A large file named so is checked in part: the description tables whole, and the data
    // table from its root down to its first and last records (where appends go).
    std::error_code sizeErr;
    uint64_t size = std::filesystem::file_size(path, sizeErr);
    bool whole = sizeErr || size <= options.wholeCheckUpTo;
    const char* wholeCheck[] = {"PRAGMA quick_check"};
    const char* partCheck[] = {
        "PRAGMA quick_check(_varnex_meta)", "PRAGMA quick_check(_varnex_fields)",
        "PRAGMA quick_check(_varnex_tags)",
        ("SELECT 'ok' FROM (SELECT rowid FROM data ORDER BY rowid LIMIT 1) "
         "UNION ALL SELECT 'ok' FROM (SELECT rowid FROM data ORDER BY rowid DESC LIMIT 1)")};
    auto checks = whole ? std::span<const char*>(wholeCheck) : std::span<const char*>(partCheck);
    for (const char* check : checks) {
      std::string result = checkResult(c->db_, check);
      if (result != "ok") return damaged("is damaged: " + result);
    }
  }
  {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(
            c->db_, "SELECT name, type, width, decimals, nullable FROM _varnex_fields ORDER BY pos",
            -1, &st, nullptr) != SQLITE_OK)
      return damaged("is damaged: its field list cannot be read.");
    while (sqlite3_step(st) == SQLITE_ROW) {
      FieldDef f;
      f.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      auto type = typeFromCode(t && *t ? t[0] : '?');
      f.type = type.value_or(Type::Undefined);
      f.width = sqlite3_column_int(st, 2);
      f.decimals = sqlite3_column_int(st, 3);
      f.nullable = sqlite3_column_int(st, 4) != 0;
      Error bad;
      if (!type || !normaliseField(f, bad)) {
        sqlite3_finalize(st);
        return damaged("is damaged: field definition " + f.name + " is not valid.");
      }
      c->fields_.push_back(f);
    }
    sqlite3_finalize(st);
    if (c->fields_.empty()) return damaged("is damaged: it has no fields.");
  }
  if (!c->loadOrders(err)) return damaged("is damaged: its index tags cannot be read.");
  // Every field must be a column of the data table.
  {
    sqlite3_stmt* st = nullptr;
    std::string sql = "SELECT " + c->columnList() + " FROM data LIMIT 0";
    bool ok = sqlite3_prepare_v2(c->db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK;
    sqlite3_finalize(st);
    if (!ok) return damaged(std::string("is damaged: ") + sqlite3_errmsg(c->db_));
  }
  if (!options.readOnly) {
    std::string sync =
        std::string("PRAGMA synchronous=") + (c->settings().fullSync ? "FULL" : "NORMAL");
    if (!c->execute("PRAGMA journal_mode=WAL; " + sync, err)) return nullptr;
    attachWalCheckpointer(c->db_);
    if (options.exclusive) c->settleQueuedAdditions();
  }
  if (!c->finishOpen(err)) return nullptr;
  return c;
}

std::unique_ptr<Cursor> Cursor::createTemporary(sqlite3* db, std::string_view name,
                                                FieldList fields, Runtime* rt, Error& err) {
  for (auto& f : fields)
    if (!normaliseField(f, err)) return nullptr;
  std::unique_ptr<Cursor> c(new Cursor());
  c->rt_ = rt;
  c->db_ = db;
  c->temporary_ = true;
  c->exclusive_ = true;
  c->name_ = upper(name);
  c->alias_ = c->name_;
  c->table_ = quoteName("_cur_" + c->name_);
  c->fields_ = std::move(fields);
  if (!c->execute(
          "DROP TABLE IF EXISTS " + c->table_ + "; " + detail::createDataSql(c->table_, c->fields_),
          err))
    return nullptr;
  if (!c->finishOpen(err)) return nullptr;
  return c;
}

bool Cursor::loadOrders(Error& err) {
  tags_.clear();
  if (temporary_) return true;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT name, expression, sql FROM _varnex_tags ORDER BY rowid", -1,
                         &st, nullptr) != SQLITE_OK)
    return sqlFailed(err, "reading index tags");
  while (sqlite3_step(st) == SQLITE_ROW) {
    TagDef t;
    t.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    t.expression = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    t.sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
    tags_.push_back(std::move(t));
  }
  sqlite3_finalize(st);
  return true;
}

bool Cursor::resetTemporary(Error& err) {
  if (!temporary_ || !tags_.empty())
    return err = makeError(kErrInvalidArgument, "only a cursor without tags can be emptied"), false;
  // The cursor is emptied for every query that fills it again: its statement is kept.
  sqlite3_stmt* del = prepare("DELETE FROM " + table_, err);
  if (!del) return false;
  const int rc = sqlite3_step(del);
  sqlite3_reset(del);
  if (rc != SQLITE_DONE) return sqlFailed(err, "emptying");
  order_.clear();
  filter_ = nullptr;
  found_ = false;
  if (key_) sqlite3_value_free(key_);
  key_ = nullptr;
  // An empty table has no first record: the pointer goes where goTop would put it (EOF and BOF,
  // a blank row) without asking.
  setEof();
  bof_ = true;
  return true;
}

bool Cursor::finishOpen(Error& err) {
  row_.clear();
  for (const auto& f : fields_) row_.push_back(blankValue(f));
  return goTop(err);
}
}  // namespace host::data
