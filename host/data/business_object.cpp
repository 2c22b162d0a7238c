// The business-object base.
#include "host/data/business_object.h"

#include "host/core/class_builder.h"
#include "host/core/runtime.h"
#include "host/data/data_errors.h"
#include "host/data/record_object.h"

namespace host::data {

// Runs load, save, delete, blank-record, new-key and query operations for one table, against
// either a table file or a SQL database. Each data operation branches on usesSql() and calls
// Open() first, which clears lError, checks the names or selects the work area, and so makes
// table() usable on the file side. Records travel between the cursor and oData as whole objects,
// matched by the key field and not by where the cursor happens to stand. Errors end in fail(),
// which fills lError and cErrorMsg.
HOST_DEFINE_CLASS(qxBusiness, "qxBusiness")

void qxBusiness::describe(ClassBuilder<qxBusiness>& c) {
  c.property("oData", &qxBusiness::oData)
      .property("cAlias", &qxBusiness::cAlias)
      .property("cDataPath", &qxBusiness::cDataPath)
      .property("cFileName", &qxBusiness::cFileName)
      .property("cPKField", &qxBusiness::cPKField)
      .property("cErrorMsg", &qxBusiness::cErrorMsg)
      .property("lError", &qxBusiness::lError)
      .property("cSQLConnectString", &qxBusiness::cSQLConnectString)
      .property("nSQLTimeout", &qxBusiness::nSQLTimeout)
      .property("nSQLStatementTimeout", &qxBusiness::nSQLStatementTimeout)
      .method("Open", &qxBusiness::Open)
      .method("Load", &qxBusiness::Load)
      .method("Save", &qxBusiness::Save)
      .method("Delete", &qxBusiness::Delete)
      .method("GetBlankRecord", &qxBusiness::GetBlankRecord)
      .method("CreateNewId", &qxBusiness::CreateNewId)
      .rawMethod("Query", [](qxBusiness& self, std::span<Value> args, Value& result, Error& err) {
        if (args.size() < 2 || !args[0].isText() || !args[1].isText()) {
          err = makeError(kErrInvalidArgument);
          err.details = "Query(sql, cursor [, parameters...])";
          return false;
        }
        // Whatever follows the cursor name is bound in order: Query(sql, "c_one", 10) gives params
        // = {10}, and two arguments give an empty list.
        std::vector<Value> params(args.begin() + 2, args.end());
        // A query that fails still counts as a completed call: the caller sees -1 and finds the
        // reason in cErrorMsg. Only wrong arguments raise err.
        result = Value(self.Query(args[0].str(), args[1].str(), params));
        return true;
      });
}

qxBusiness::qxBusiness() = default;
qxBusiness::~qxBusiness() = default;

bool qxBusiness::fail(const Error& e) { return fail(e.message); }

// The result is false in every case, so callers can write "return fail(...)" or "ok || fail(err)".
bool qxBusiness::fail(const std::string& message) {
  lError = true;
  cErrorMsg = message;
  return false;
}

DataSession* qxBusiness::session() {
  Runtime* rt = Runtime::current();
  return rt ? &rt->extension<DataSession>() : nullptr;
}

Cursor* qxBusiness::table() {
  if (usesSql()) return nullptr;
  DataSession* s = session();
  return s ? s->find(cAlias.empty() ? cFileName : cAlias) : nullptr;
}

bool qxBusiness::Open() {
  lError = false;
  if (usesSql()) return sqlCheckNames();
  DataSession* s = session();
  if (!s) return fail(dataError(kErrNoTable, "No runtime is current."));
  std::string alias = cAlias.empty() ? cFileName : cAlias;
  Error err;
  // An alias that is already open is only selected; the file is not opened a second time.
  if (s->find(alias)) return s->select(alias, err) || fail(err);
  // Path and name are joined as they are, so cDataPath has to end in a separator.
  if (!s->use(cDataPath + cFileName, OpenOptions{}, alias, err)) return fail(err);
  return true;
}

bool qxBusiness::Load(const Value& key) {
  if (usesSql()) return Open() && sqlLoad(key);
  if (!Open()) return false;
  Cursor* c = table();
  int pk = c->fieldIndex(cPKField);
  Error err;
  if (pk < 0)
    return fail(dataError(kErrFieldNotFound,
                          "Key field " + cPKField + " is not found in " + c->alias() + "."));
  if (!c->locateValue(pk, key, err)) return fail(err);
  // A missing key returns false with lError still false, which tells it from a failure. oData
  // keeps its earlier record.
  if (!c->found()) return false;
  oData = Value(Ref<Object>(scatterRecord(*c)));
  return true;
}

bool qxBusiness::Save() {
  if (usesSql()) return Open() && sqlSave();
  if (!Open()) return false;
  Cursor* c = table();
  Ref<Object> data = oData.object();
  if (!data) return fail(dataError(kErrInvalidArgument, "oData holds no record object."));
  int pk = c->fieldIndex(cPKField);
  if (pk < 0)
    return fail(dataError(kErrFieldNotFound,
                          "Key field " + cPKField + " is not found in " + c->alias() + "."));
  Value key;
  if (!data->getProperty(cPKField, key))
    return fail(dataError(kErrFieldNotFound, "oData has no " + cPKField + "."));
  Error err;
  if (!c->locateValue(pk, key, err)) return fail(err);
  // The key in oData decides: with keys 10, 20 and 30 on file, key 30 overwrites its row and key
  // 31 is appended.
  bool ok = c->found() ? gatherRecord(*c, *data, err) : c->append(recordValues(*c, *data), err);
  return ok || fail(err);
}

bool qxBusiness::Delete() {
  if (usesSql()) return Open() && sqlDelete();
  if (!Open()) return false;
  Cursor* c = table();
  Ref<Object> data = oData.object();
  int pk = c->fieldIndex(cPKField);
  Value key;
  if (!data || pk < 0 || !data->getProperty(cPKField, key))
    return fail(dataError(kErrInvalidArgument, "oData." + cPKField + " names no record."));
  Error err;
  if (!c->locateValue(pk, key, err)) return fail(err);
  if (!c->found()) return false;
  // The row is only marked deleted and stays in the file.
  return c->deleteRecord(err) || fail(err);
}

bool qxBusiness::GetBlankRecord() {
  if (usesSql()) return Open() && sqlBlankRecord();
  if (!Open()) return false;
  oData = Value(Ref<Object>(blankRecord(*table())));
  return true;
}

int64_t qxBusiness::CreateNewId() {
  if (usesSql()) return Open() ? sqlNewId() : 0;
  if (!Open()) return 0;
  Cursor* c = table();
  Error err;
  int64_t key = 0;
  if (!c->nextKey(c->fieldIndex(cPKField), key, err)) return fail(err), 0;
  return key;
}

int64_t qxBusiness::Query(const std::string& sql, const std::string& cursor,
                          const std::vector<Value>& params) {
  if (usesSql()) {
    int64_t rows = 0;
    if (!Open() || !sqlRun(sql, cursor, params, &rows)) return -1;
    return sqlBlankNulls(cursor) ? rows : -1;
  }
  if (!Open()) return -1;
  Cursor* c = table();
  // The qualified name is needed because plain Query means the member function here.
  host::data::Query q;
  q.sql = sql;
  q.params = params;
  q.sources = {{c->alias(), c->alias(), ""}};
  q.cursor = cursor;
  Error err;
  int64_t n = session()->runQuery(q, err);
  if (n < 0) fail(err);
  return n;
}

}  // namespace host::data
