// Table definitions as SQL statements.
#include "host/data/sql_schema.h"

#include "host/core/text.h"

namespace host::data {

// Builds the SQL statements that create a table, its indexes and its key counter on a database
// server. sqlTableSchema does the whole job: it asks sqlColumnType for the type of each field and
// sqlKeySequence for the name of the counter. Names are lowered and written without quotes, so
// they must be plain SQL names.
std::string sqlColumnType(const FieldDef& f) {
  const std::string text = " COLLATE \"C\" NOT NULL DEFAULT ''";
  switch (f.type) {
    case Type::Character:
      return "char(" + std::to_string(f.width) + ")" + text;
    case Type::Memo:
      return "text" + text;
    case Type::Numeric:
    case Type::Float:
      return "numeric(" + std::to_string(f.width) + ", " + std::to_string(f.decimals) +
             ") NOT NULL DEFAULT 0";
    case Type::Currency:
      return "numeric(19, 4) NOT NULL DEFAULT 0";
    case Type::Integer:
      return "integer NOT NULL DEFAULT 0";
    case Type::Double:
      return "double precision NOT NULL DEFAULT 0";
    case Type::Logical:
      return "boolean NOT NULL DEFAULT false";
    case Type::Date:
      return "date";  // an empty date is NULL
    case Type::DateTime:
      return "timestamp(0)";
    default:
      return "text";
  }
}

// Whoever draws new keys must use this same name: table Orders with key Id gives orders_id_seq.
std::string sqlKeySequence(const std::string& table, const std::string& keyField) {
  return lower(table) + "_" + lower(keyField) + "_seq";
}

std::vector<std::string> sqlTableSchema(
    const std::string& table, const FieldList& fields, const std::string& keyField,
    const std::vector<std::pair<std::string, std::string>>& tags) {
  std::string name = lower(table);
  std::string create = "CREATE TABLE IF NOT EXISTS " + name + " (";
  for (size_t i = 0; i < fields.size(); ++i)
    create += (i ? ", " : "") + lower(fields[i].name) + " " + sqlColumnType(fields[i]);
  // A table without a key field gets neither a primary key nor, below, a sequence.
  if (!keyField.empty()) create += ", PRIMARY KEY (" + lower(keyField) + ")";
  create += ")";
  // The table comes first because the index statements refer to it; run the statements in this
  // order.
  std::vector<std::string> out{create};
  // The table's name leads the index name, so the same tag on two tables does not clash: tag City
  // on Orders gives orders_city.
  for (const auto& [tag, expression] : tags)
    out.push_back("CREATE INDEX IF NOT EXISTS " + name + "_" + lower(tag) + " ON " + name + " (" +
                  lower(expression) + ")");
  if (!keyField.empty())
    out.push_back("CREATE SEQUENCE IF NOT EXISTS " + sqlKeySequence(table, keyField));
  return out;
}

}  // namespace host::data
