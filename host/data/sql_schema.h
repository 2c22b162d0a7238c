// The SQL form of a table's definition, for a database server that holds what a table file
// holds: one CREATE TABLE with the key as primary key, an index per further tag expression and
// a counter of new keys (the sequence TABLE_KEY_seq that qxBusiness::CreateNewId draws from).
//
// Text columns compare byte by byte (COLLATE "C"), as the table engine's do, so that ranges,
// order and upper-cased comparisons give the same rows on both.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/data/field.h"

namespace host::data {

// The statements, each safe to run again (IF NOT EXISTS). Names must be plain SQL names.
std::vector<std::string> sqlTableSchema(
    const std::string& table, const FieldList& fields, const std::string& keyField,
    const std::vector<std::pair<std::string, std::string>>& tags = {});
// The sequence name that counts the table's new keys.
std::string sqlKeySequence(const std::string& table, const std::string& keyField);
// The column type of a field ("char(30) COLLATE \"C\" NOT NULL DEFAULT ''", "date" ...).
std::string sqlColumnType(const FieldDef& f);

}  // namespace host::data
