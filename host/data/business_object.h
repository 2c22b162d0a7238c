// qxBusiness: the business-object base — one table, its current record as oData, load by key,
// save, delete, blank record, new key and queries into cursors.
//
// The table is the file cDataPath + cFileName, opened shared in its own work area under cAlias
// of the current runtime's data session. The key field is cPKField ("PK"). Subclasses set the
// three names (and create the table when they own its structure). Failures return false (or 0 /
// -1) and leave their text in cErrorMsg.
//
// With cSQLConnectString set, the same operations go through the SQL pass-through to the table
// of that name (cAlias) in the database instead (host/data/sql_schema.h makes it): every value
// a statement parameter, the key counted by the table's key sequence. A database that cannot be
// reached within nSQLTimeout seconds fails the call with its reason in cErrorMsg and a line on
// standard error. The connections are the process's pool's (host/data/sql_link_pool.h): lent
// per statement, made again when they broke (the server restarted).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/object.h"
#include "host/core/value.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/data/field.h"

namespace host::data {

class qxBusiness : public Custom {
  HOST_CLASS(qxBusiness, Custom)
 public:
  Value oData;
  std::string cAlias, cDataPath, cFileName;
  std::string cPKField = "PK";
  std::string cErrorMsg;
  bool lError = false;
  std::string cSQLConnectString;  // empty: the table file
  int nSQLTimeout = 5;            // seconds to wait for the database server
  int nSQLStatementTimeout = 30;  // seconds a statement may run (0: no limit)

  qxBusiness();
  ~qxBusiness() override;

  // Selects the table's work area, opening the file when it is not open.
  bool Open();
  bool Load(const Value& key);
  bool Save();
  bool Delete();
  bool GetBlankRecord();
  int64_t CreateNewId();
  // SQL whose `?` take params (SQLite's on the table file, the database's own with
  // cSQLConnectString); the SQL names the table by cAlias. The rows go into the
  // cursor tcCursor, which becomes current. Returns the row count, -1 on failure.
  int64_t Query(const std::string& sql, const std::string& cursor,
                const std::vector<Value>& params = {});

  // The table's cursor after Open(), else nullptr (always with cSQLConnectString).
  Cursor* table();
  bool usesSql() const { return !cSQLConnectString.empty(); }
  // Saves and deletes this object made on the database (for caches of what it reads there).
  uint64_t sqlWrites() const { return sqlWrites_; }

 protected:
  bool fail(const Error& e);
  bool fail(const std::string& message);
  DataSession* session();
  // The fields of a record, when the subclass defines the table; else the database's columns.
  virtual const FieldList* recordFields() const { return nullptr; }
  // Runs a statement on the database (connecting first when needed, once again when the
  // connection broke); false with cErrorMsg set.
  bool sqlRun(const std::string& sql, const std::string& cursor, const std::vector<Value>& params,
              int64_t* affected = nullptr);
  std::string sqlTable() const;

 private:
  bool sqlCheckNames();
  // The empty values of the database (NULL dates) as the table file holds them: blank.
  bool sqlBlankNulls(const std::string& cursor);
  bool sqlFields(FieldList& out);
  bool sqlLoad(const Value& key);
  bool sqlSave();
  bool sqlDelete();
  bool sqlBlankRecord();
  int64_t sqlNewId();

  uint64_t sqlWrites_ = 0;
};

}  // namespace host::data
