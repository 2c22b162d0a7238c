// host::data::DataSession: the work areas of one runtime and its query engine.
//
// Reached as rt.extension<DataSession>(). Work areas are numbered from 1; each holds one Cursor
// (an open table or a temporary cursor) under an alias that is unique in the session. One area
// is selected: "the current table". Temporary cursors are tables of the session's in-memory
// SQLite database, which also runs queries.
//
// Queries. runQuery() takes SQLite SQL text whose user values are `?` parameters, the values
// bound to them, and the sources the SQL names: each source gives the name the SQL uses and
// either the alias of an open work area or a table file. Every source is visible to the SQL as
// a view of its fields (no record number or deleted mark) that hides deleted records while the
// runtime's deleted setting is on. Table files stay attached to the query engine and the views
// stay defined between queries (a view is redefined when its source changes), so a name a query
// does not list among its sources may still name an earlier query's source. The host functions
// below are SQLite functions of the query engine. The rows are materialised into the temporary
// cursor named by the query (an existing work area of that alias is closed first, after the rows
// are read, so a query may read the cursor it replaces), which becomes the selected work area; the
// result is the row count.
//
//   Query q;
//   q.sql = "SELECT pk, m_lname FROM member WHERE UPPER(m_lname) LIKE ? ESCAPE '\\' ORDER BY 2";
//   q.params = {Value("SMI%")};
//   q.sources = {{"member", "member", ""}};      // alias "member" of an open work area
//   q.cursor = "c_member";
//   int64_t rows = session.runQuery(q, err);     // -1 with err on failure
//
// Result field types: a column taken directly from a source keeps its field type; an expression
// column gets its type from its values (integers: N(20,0) narrowed to the widest value; reals:
// N(20,n) with n the query's decimals setting; texts: C of the widest value, or M beyond 254
// bytes; null only: C(1)). The host language's SELECT translates to this API.
//
// Host functions registered in the query engine: UPPER LOWER ALLTRIM TRIM RTRIM LTRIM LEFT RIGHT
// SUBSTR PADR PADL LEN AT STR VAL INT ROUND HOUR MINUTE SEC YEAR MONTH DAY TTOC DTOC DTOS CTOD
// EMPTY NVL IIF, and HOSTEQ(a, b) / HOSTCMP(a, b) for the language's = and ordering of texts
// under the runtime's exact setting (with it off, HOSTEQ('Bob', 'B') is 1). LEFT and RIGHT are
// SQLite keywords, so the SQL quotes them: "LEFT"(name, 3). TRIM(x) with one argument is the host's
// (right side only).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/error.h"
#include "host/core/runtime.h"
#include "host/core/value.h"
#include "host/data/cursor.h"
#include "host/sys/system.h"

struct sqlite3;
struct sqlite3_stmt;

namespace host::data {

struct QuerySource {
  std::string name;   // the name the SQL uses for it
  std::string alias;  // an open work area's alias, or empty
  std::string file;   // a table file, used when alias is empty
  // Also show the record number as column _recno. UPDATE and DELETE FROM translate to a query
  // of the matching _recno values (and new values), then GO, REPLACE / DELETE per record, so
  // that record locks and field checks apply to every write.
  bool recordNumbers = false;
};

struct Query {
  std::string sql;
  std::vector<Value> params;
  std::vector<QuerySource> sources;
  std::string cursor;  // the result cursor's name (its alias)
};

class DataSession : public RuntimeExtension {
 public:
  explicit DataSession(Runtime& rt);
  ~DataSession() override;

  Runtime& runtime() { return rt_; }

  // USE without SHARED or EXCLUSIVE: as the runtime's exclusive setting says.
  OpenOptions defaultOpenOptions() const {
    OpenOptions o;
    o.exclusive = rt_.settings().exclusive;
    return o;
  }
  // Opens a table in work area `area` (0: the lowest free one; an occupied area is closed first)
  // under alias (empty: the file's stem) and selects it. Returns the area, 0 on failure.
  int use(std::string_view path, const OpenOptions& options, std::string_view alias, Error& err,
          int area = 0);
  // Opens a table shared under alias while another process may be creating it: a creator holds
  // the new file exclusively for a moment, so an open that finds it in use is tried again for
  // up to kSharedOpenWaitMs; any other failure (a full disk, a damaged file) is final at once.
  // Returns the area, 0 with err (the last refusal) on failure.
  static constexpr int kSharedOpenWaitMs = 2000;
  int useShared(std::string_view path, std::string_view alias, Error& err,
                const OpenOptions& options = {});
  // Creates a table file, opens it exclusively in a free work area and selects it.
  int createTable(std::string_view path, FieldList fields, std::string_view alias, Error& err);
  // Puts a temporary cursor into a free work area (closing any area of the same alias) and
  // selects it; the cursor's alias is its name.
  int createCursor(std::string_view name, FieldList fields, Error& err);
  // Takes an existing cursor into the session.
  int adopt(std::unique_ptr<Cursor> cursor, Error& err, int area = 0);

  // The selected work area's number and cursor (nullptr when nothing is open there).
  int selected() const { return selected_; }
  Cursor* current() const { return area(selected_); }
  Cursor* area(int n) const;
  Cursor* find(std::string_view alias) const;
  int areaOf(std::string_view alias) const;  // 0 when not open
  int lowestFreeArea() const;
  // SELECT n (0: the lowest free area) / SELECT alias.
  bool select(int n);
  bool select(std::string_view alias, Error& err);
  // Closes the work area of the alias / area; false when none.
  bool close(std::string_view alias);
  bool closeArea(int n);
  void closeAll();
  std::vector<int> openAreas() const;

  // Runs a query into a temporary cursor (see above). Returns the row count, -1 on failure.
  int64_t runQuery(const Query& q, Error& err);

  // Data-changing statements over the work area `alias`, done record by record so that record
  // locks, field checks and the deleted setting apply to every write. The query q reads the
  // source with recordNumbers set; its result becomes the temporary cursor q.cursor, which
  // these close again, leaving the selected area as it was. They return the number of records
  // changed, -1 with err on failure (records changed before the failure stay changed, as with
  // the language's REPLACE ... FOR).
  //   UPDATE t SET a = expr WHERE cond  ->  SELECT _recno, expr AS a FROM t WHERE cond
  //   DELETE FROM t WHERE cond          ->  SELECT _recno FROM t WHERE cond
  //   INSERT INTO t (a, b) SELECT ...   ->  the SELECT, its columns named like t's fields
  int64_t updateRecords(std::string_view alias, const Query& q, Error& err);
  int64_t deleteRecords(std::string_view alias, const Query& q, Error& err);
  int64_t insertRecords(std::string_view alias, const Query& q, Error& err);

  // INTO TABLE: a new table file with the cursor's fields and its visible records, opened in a
  // free work area (exclusively, as created) and selected. Returns the area, 0 on failure.
  int copyToTable(Cursor& source, std::string_view path, std::string_view alias, Error& err);

  // The in-memory database of cursors and queries.
  sqlite3* memoryDb() const { return memory_; }

 private:
  const Cursor* findByFile(std::string_view file) const;
  // The schema under which the table file of c is attached (attaching it when needed, and
  // detaching files the query does not use, in `keep`, when too many are attached).
  bool attachedSchema(const Cursor& c, const std::vector<std::string>& keep, std::string& schema,
                      Error& err);
  void detach(const std::string& schema);
  // Drops the kept statements; one lent out is finalized when it is given back.
  void clearStatements();

  // A kept statement of a query text while it is lent out. The statement of a text is kept for
  // its next run; while it is lent (a query run from inside the same query), a private one is
  // prepared. Giving it back resets it, or finalizes it when it was private or has been dropped.
  struct KeptQuery {
    sqlite3_stmt* st = nullptr;
    bool lent = false;
    // The result's columns as worked out from the statement, and the statement's count of new
    // preparations then: another count (the schema changed under it) works them out again.
    bool columnsKnown = false;
    int preparedCount = 0;
    FieldList columns;
    std::vector<bool> declared;
  };
  class StatementLease {
   public:
    StatementLease(DataSession& s, sqlite3_stmt* st, KeptQuery* kept)
        : s_(s), st_(st), kept_(kept) {}
    StatementLease(const StatementLease&) = delete;
    StatementLease& operator=(const StatementLease&) = delete;
    ~StatementLease() { release(); }
    sqlite3_stmt* get() const { return st_; }
    KeptQuery* kept() const { return kept_; }  // nullptr for a private statement
    void release();                            // gives it back now (once)

   private:
    DataSession& s_;
    sqlite3_stmt* st_;
    KeptQuery* kept_;  // nullptr for a private statement
  };
  // The statement of sql, lent until the lease ends; a lease of nullptr when sql does not prepare.
  StatementLease lendStatement(const std::string& sql);
  // Fills the result cursor of q with one INSERT ... SELECT; the row count, -1 with err, or -2
  // when q's text cannot be nested in it.
  int64_t fillDirectly(const Query& q, const FieldList& fields, Error& err);

  struct Attachment {
    std::string schema;
    sys::FileId file;  // the file that was attached
  };
  static constexpr size_t kMaxAttached = 8;
  static constexpr size_t kMaxStatements = 64;

  Runtime& rt_;
  sqlite3* memory_ = nullptr;
  std::map<int, std::unique_ptr<Cursor>> areas_;
  // Temporary cursors closed empty, kept for a cursor made again under the same name with the
  // same fields (a renderer's page cursor, once per request): dropping and creating their tables
  // changed the schema of the memory database, which made every kept statement of every cursor
  // in it prepare again.
  std::vector<std::unique_ptr<Cursor>> spare_;
  int selected_ = 1;
  int attachCounter_ = 0;
  std::map<std::string, Attachment> attached_;   // by table file path
  std::map<std::string, std::string> views_;     // quoted view name -> its SELECT
  std::map<std::string, KeptQuery> statements_;  // query text -> its prepared statement
  std::vector<sqlite3_stmt*> droppedLent_;       // dropped while lent: finalized when given back
};

// Keeps a data session's selected work area across an operation; a null session keeps nothing.
class KeepSelection {
 public:
  explicit KeepSelection(DataSession* session)
      : session_(session), area_(session ? session->selected() : 0) {}
  explicit KeepSelection(DataSession& session) : KeepSelection(&session) {}
  ~KeepSelection() {
    if (session_) session_->select(area_);
  }
  KeepSelection(const KeepSelection&) = delete;
  KeepSelection& operator=(const KeepSelection&) = delete;

 private:
  DataSession* session_;
  int area_;
};

// The session of the runtime: rt.extension<DataSession>().
inline DataSession& dataSession(Runtime& rt) { return rt.extension<DataSession>(); }

}  // namespace host::data
