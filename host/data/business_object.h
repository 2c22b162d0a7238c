// qxBusiness: the business-object base — one table, its current record as oData, load by key,
// save, delete, blank record, new key and queries into cursors.
//
// The table is the file cDataPath + cFileName, opened shared in its own work area under cAlias
// of the current runtime's data session. The key field is cPKField ("PK"). Subclasses set the
// three names (and create the table when they own its structure). Failures return false (or 0 /
// -1) and leave their text in cErrorMsg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/object.h"
#include "host/core/value.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"

namespace host::data {

class qxBusiness : public Custom {
  HOST_CLASS(qxBusiness, Custom)
 public:
  Value oData;
  std::string cAlias, cDataPath, cFileName;
  std::string cPKField = "PK";
  std::string cErrorMsg;
  bool lError = false;

  // Selects the table's work area, opening the file when it is not open.
  bool Open();
  bool Load(const Value& key);
  bool Save();
  bool Delete();
  bool GetBlankRecord();
  int64_t CreateNewId();
  // SQLite SQL whose `?` take params; the SQL names the table by cAlias. The rows go into the
  // cursor tcCursor, which becomes current. Returns the row count, -1 on failure.
  int64_t Query(const std::string& sql, const std::string& cursor, const std::vector<Value>& params = {});

  // The table's cursor after Open(), else nullptr.
  Cursor* table();

 protected:
  bool fail(const Error& e);
  DataSession* session();
};

}  // namespace host::data
