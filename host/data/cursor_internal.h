// Internals shared by the files of Cursor: the SQL of a data table, file names, error text.
#pragma once

#include <string>

#include "host/core/error.h"
#include "host/data/data_errors.h"
#include "host/data/field.h"

namespace host::data::detail {

// The metadata value that marks a SQLite file as one of our tables.
inline constexpr const char* kTableFormat = "varnex table";

inline std::string lockFileName(const std::string& dbPath) {
  std::string p = dbPath;
  if (p.size() > 3 && p.compare(p.size() - 3, 3, ".db") == 0) p.resize(p.size() - 3);
  return p + ".lck";
}

inline std::string createDataSql(const std::string& table, const FieldList& fields) {
  std::string sql =
      "CREATE TABLE " + table + " (_recno INTEGER PRIMARY KEY, _deleted INTEGER NOT NULL DEFAULT 0";
  for (const auto& f : fields) sql += ", " + quoteName(f.name) + " " + declaredType(f);
  return sql + ")";
}

// The SQL name of a tag's index: tag_NAME in a table file, _cur_CURSOR_tag_NAME for a cursor.
inline std::string tagIndexName(bool temporary, const std::string& cursor, const std::string& tag) {
  return quoteName((temporary ? "_cur_" + cursor + "_tag_" : std::string("tag_")) + tag);
}

inline Error fileError(int number, const std::string& path, const std::string& why) {
  return dataError(number, "File '" + path + "' " + why, path);
}

}  // namespace host::data::detail
