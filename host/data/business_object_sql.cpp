// The business object's SQL back end: the same operations as statements with parameters.

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/business_object.h"
#include "host/data/cursor.h"
#include "host/data/data_errors.h"
#include "host/data/record_object.h"
#include "host/data/sql_link.h"
#include "host/data/sql_link_pool.h"
#include "host/data/sql_schema.h"

namespace host::data {
namespace {

constexpr std::string_view kScratchCursor = "qxbusinesssql";

// A value as the table file would hold it in field f: NULL is the field's blank, text of a
// memo column the driver reported as text is a memo.
Value storedForm(const FieldDef& f, Value v) {
  if (v.isNull()) return blankValue(f);
  if (f.type == Type::Memo && v.isText()) {
    // Text the driver could not size came through a fixed-width cursor column, padded.
    std::string text = v.str();
    if (v.type() != Type::Memo) text = std::string(trimRight(text));
    return Value::memo(text);
  }
  if (f.type == Type::Integer && v.isNumber()) return Value::integer(int32_t(v.number()));
  if ((f.type == Type::Numeric || f.type == Type::Float) && v.isNumber())
    return Value(v.number(), f.decimals);
  return v;
}

// A record value as a statement parameter: empty dates become NULL (parameterText's rule).
Value parameterForm(const FieldDef& f, const Value& v) {
  if (v.isNull()) return blankValue(f);
  return v;
}

}  // namespace

std::string qxBusiness::sqlTable() const { return lower(cAlias.empty() ? cFileName : cAlias); }

bool qxBusiness::sqlCheckNames() {
  if (!isPlainSqlName(sqlTable()) || !isPlainSqlName(cPKField))
    return fail("The table name " + sqlTable() + " or key " + cPKField +
                " cannot name a database table.");
  return true;
}

bool qxBusiness::sqlRun(const std::string& sql, const std::string& cursor,
                        const std::vector<Value>& params, int64_t* affected) {
  if (!sqlCheckNames()) return false;
  // Every statement here is safe to repeat on a new connection (upserts by key, deletes by
  // key, queries), as the pool does once when one broke under it.
  SqlLinkSettings settings{cSQLConnectString, nSQLTimeout, nSQLStatementTimeout};
  int64_t rows = 0;
  std::string message;
  switch (runPooledSql(settings, sqlTable(), sql, cursor, params, rows, message)) {
    case SqlOutcome::Done:
      if (affected) *affected = rows;
      return true;
    case SqlOutcome::Unreachable:
      // The reason is in the log; the caller shows cErrorMsg on its error page.
      return fail("The database cannot be reached: " + message);
    case SqlOutcome::Failed:
      break;
  }
  return fail(message);
}

bool qxBusiness::sqlBlankNulls(const std::string& cursor) {
  Cursor* c = session() ? session()->find(cursor) : nullptr;
  if (!c) return true;  // a statement without rows
  Error err;
  for (c->goTop(err); !c->eof(); c->skip(1, err)) {
    std::vector<std::pair<int, Value>> blanks;
    for (size_t i = 0; i < c->fields().size(); ++i)
      if (c->field(int(i)).isNull()) blanks.emplace_back(int(i), blankValue(c->fields()[i]));
    if (!blanks.empty() && !c->replace(blanks, err)) return fail(err);
  }
  return c->goTop(err) || fail(err);
}

bool qxBusiness::sqlFields(FieldList& out) {
  if (const FieldList* known = recordFields()) return out = *known, true;
  DataSession* ds = session();
  if (!ds) return fail("No runtime is current.");
  int previous = ds->selected();
  if (!sqlRun("SELECT * FROM " + sqlTable() + " WHERE 1 = 0", std::string(kScratchCursor), {}))
    return false;
  Cursor* c = ds->find(kScratchCursor);
  if (c) out = c->fields();
  ds->close(kScratchCursor);
  if (previous && ds->area(previous)) ds->select(previous);
  return c != nullptr;
}

bool qxBusiness::sqlLoad(const Value& key) {
  FieldList fields;
  if (!sqlFields(fields)) return false;
  DataSession* ds = session();
  int previous = ds->selected();
  if (!sqlRun("SELECT * FROM " + sqlTable() + " WHERE " + lower(cPKField) + " = ?",
              std::string(kScratchCursor), {key}))
    return false;
  Cursor* c = ds->find(kScratchCursor);
  Error err;
  bool found = c && c->goTop(err) && !c->eof();
  if (found) {
    auto record = make<Empty>();
    for (const auto& f : fields) {
      Value v;
      if (!c->field(f.name, v, err)) v = Value::null();
      record->addProperty(f.name, storedForm(f, v));
    }
    oData = Value(Ref<Object>(record));
  }
  ds->close(kScratchCursor);
  if (previous && ds->area(previous)) ds->select(previous);
  return found;
}

bool qxBusiness::sqlSave() {
  Ref<Object> data = oData.object();
  if (!data) return fail(dataError(kErrInvalidArgument, "oData holds no record object."));
  FieldList fields;
  if (!sqlFields(fields)) return false;
  Value key;
  if (!data->getProperty(cPKField, key))
    return fail(dataError(kErrFieldNotFound, "oData has no " + cPKField + "."));
  // One statement: the row by its key is updated, or added when there is none. Only the fields
  // the record has are written, as on the table.
  std::string columns, placeholders, updates;
  std::vector<Value> params;
  for (const auto& f : fields) {
    Value v;
    if (!data->getProperty(f.name, v)) continue;
    std::string column = lower(f.name);
    if (!isPlainSqlName(column)) return fail("The field " + f.name + " cannot name a column.");
    columns += (columns.empty() ? "" : ", ") + column;
    placeholders += placeholders.empty() ? "?" : ", ?";
    if (column != lower(cPKField))
      updates += (updates.empty() ? "" : ", ") + column + " = EXCLUDED." + column;
    params.push_back(parameterForm(f, v));
  }
  std::string sql = "INSERT INTO " + sqlTable() + " (" + columns + ") VALUES (" + placeholders +
                    ") ON CONFLICT (" + lower(cPKField) + ") DO " +
                    (updates.empty() ? "NOTHING" : "UPDATE SET " + updates);
  ++sqlWrites_;
  return sqlRun(sql, "", params);
}

bool qxBusiness::sqlDelete() {
  Ref<Object> data = oData.object();
  Value key;
  if (!data || !data->getProperty(cPKField, key))
    return fail(dataError(kErrInvalidArgument, "oData." + cPKField + " names no record."));
  int64_t rows = 0;
  ++sqlWrites_;
  if (!sqlRun("DELETE FROM " + sqlTable() + " WHERE " + lower(cPKField) + " = ?", "", {key}, &rows))
    return false;
  return rows > 0;
}

bool qxBusiness::sqlBlankRecord() {
  FieldList fields;
  if (!sqlFields(fields)) return false;
  auto record = make<Empty>();
  for (const auto& f : fields) record->addProperty(f.name, blankValue(f));
  oData = Value(Ref<Object>(record));
  return true;
}

int64_t qxBusiness::sqlNewId() {
  // The sequence hands every node its own keys; a key written past it (rows copied in) moves
  // it on, so a new key is never one in use. Drawing and moving on hold a lock of the sequence
  // for the statement: two callers between each other's nextval and setval would set it back
  // and hand out one key twice (the second save of it then overwrote the first).
  std::string seq = sqlKeySequence(sqlTable(), cPKField);
  DataSession* ds = session();
  int previous = ds->selected();
  if (!sqlRun("SELECT setval('" + seq + "', greatest(nextval('" + seq +
                  "'), (SELECT coalesce(max(" + lower(cPKField) + "), 0) + 1 FROM " + sqlTable() +
                  ")::bigint)) FROM (SELECT pg_advisory_xact_lock(hashtext('" + seq +
                  "'))) AS drawing",
              std::string(kScratchCursor), {}))
    return 0;
  int64_t key = 0;
  Error err;
  if (Cursor* c = ds->find(kScratchCursor); c && c->goTop(err) && !c->eof())
    key = int64_t(c->field(0).number());
  ds->close(kScratchCursor);
  if (previous && ds->area(previous)) ds->select(previous);
  if (key <= 0) fail("No new key could be drawn.");
  return key;
}

}  // namespace host::data
