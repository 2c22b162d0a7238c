// DataSession::runQuery: SELECT over work areas and table files into a temporary cursor.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "host/core/class_builder.h"
#include "host/core/text.h"
#include "host/data/data_errors.h"
#include "host/data/data_session.h"
#include "host/sys/path.h"

namespace host::data {
namespace {

// A column whose type comes from its values.
struct Inferred {
  bool text = false, real = false, integer = false;
  size_t width = 1;
  int decimals = 0;
  double maxAbs = 0;
};

Error queryError(sqlite3* db, const std::string& what) {
  return dataError(kErrQuery, what + ": " + sqlite3_errmsg(db), sqlite3_errmsg(db));
}

// The result's fields as the statement names and declares them: a column of a stored field
// has its type (declared), any other one gets its type from the values it brings.
FieldList columnsOf(sqlite3_stmt* st, std::vector<bool>& declared) {
  const int ncol = sqlite3_column_count(st);
  FieldList fields(static_cast<size_t>(ncol));
  declared.assign(size_t(ncol), false);
  for (int i = 0; i < ncol; ++i) {
    std::string name = sqlite3_column_name(st, i);
    FieldDef probe;
    probe.name = name;
    probe.type = Type::Logical;
    Error ignored;
    if (iequals(name, "_recno"))
      name = "RECNO";  // a field name may not start with an underscore
    else if (!normaliseField(probe, ignored))
      name = "EXP_" + std::to_string(i + 1);
    name = upper(name);
    for (int j = 0; j < i; ++j)
      if (fields[size_t(j)].name == name) name += "_" + std::to_string(i + 1);
    fields[size_t(i)].name = name;
    fields[size_t(i)].nullable = true;
    const char* decl = sqlite3_column_decltype(st, i);
    if (decl && fieldFromDeclaredType(decl, fields[size_t(i)])) declared[size_t(i)] = true;
    fields[size_t(i)].name = name;
  }
  return fields;
}

}  // namespace

const Cursor* DataSession::findByFile(std::string_view file) const {
  std::string path = sys::fullPath(sys::resolvePath(Cursor::tableFileName(file)));
  for (const auto& [n, c] : areas_)
    if (!c->isTemporary() && sys::fullPath(c->path()) == path) return c.get();
  return nullptr;
}

bool DataSession::attachedSchema(const Cursor& c, const std::vector<std::string>& keep,
                                 std::string& schema, Error& err) {
  const std::optional<sys::FileId> file = sys::fileId(c.path());
  auto it = attached_.find(c.path());
  if (it != attached_.end()) {
    // The same file as when it was attached; a file replaced since is attached anew.
    if (file && it->second.file == *file) {
      schema = it->second.schema;
      return true;
    }
    detach(it->second.schema);
  }
  // SQLite attaches at most ten files: the ones this query does not use go first.
  if (attached_.size() >= kMaxAttached) {
    std::vector<std::string> unused;
    for (const auto& [path, a] : attached_)
      if (std::find(keep.begin(), keep.end(), a.schema) == keep.end()) unused.push_back(a.schema);
    for (const auto& u : unused) detach(u);
  }
  schema = "src_" + std::to_string(++attachCounter_);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(memory_, ("ATTACH ?1 AS " + schema).c_str(), -1, &stmt, nullptr);
  sqlite3_bind_text(stmt, 1, c.path().c_str(), -1, SQLITE_TRANSIENT);
  int rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) {
    err = queryError(memory_, "Table '" + c.path() + "' cannot be read");
    return false;
  }
  attached_[c.path()] = {schema, file.value_or(sys::FileId{})};
  return true;
}

void DataSession::clearStatements() {
  for (auto& [sql, kept] : statements_) {
    if (kept.lent)
      droppedLent_.push_back(kept.st);
    else
      sqlite3_finalize(kept.st);
  }
  statements_.clear();
}

DataSession::StatementLease DataSession::lendStatement(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end() && !it->second.lent) {
    it->second.lent = true;
    return StatementLease(*this, it->second.st, &it->second);
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(memory_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                         nullptr) != SQLITE_OK ||
      !st) {
    sqlite3_finalize(st);
    return StatementLease(*this, nullptr, nullptr);
  }
  if (it != statements_.end()) return StatementLease(*this, st, nullptr);  // the kept one is in use
  if (statements_.size() >= kMaxStatements) clearStatements();
  KeptQuery& kept = statements_[sql];
  kept = {st, true};
  return StatementLease(*this, st, &kept);
}

void DataSession::StatementLease::release() {
  if (!st_) return;
  sqlite3_stmt* st = std::exchange(st_, nullptr);
  if (kept_) {
    auto dropped = std::find(s_.droppedLent_.begin(), s_.droppedLent_.end(), st);
    if (dropped == s_.droppedLent_.end()) {
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
      kept_->lent = false;
      return;
    }
    s_.droppedLent_.erase(dropped);
  }
  sqlite3_finalize(st);
}

void DataSession::detach(const std::string& schema) {
  clearStatements();
  // Views over the file go with it; the next query that needs them makes them again.
  for (auto it = views_.begin(); it != views_.end();) {
    if (it->second.find(" FROM " + schema + ".") != std::string::npos) {
      sqlite3_exec(memory_, ("DROP VIEW IF EXISTS temp." + it->first).c_str(), nullptr, nullptr,
                   nullptr);
      it = views_.erase(it);
    } else {
      ++it;
    }
  }
  sqlite3_exec(memory_, ("DETACH " + schema).c_str(), nullptr, nullptr, nullptr);
  for (auto it = attached_.begin(); it != attached_.end(); ++it)
    if (it->second.schema == schema) {
      attached_.erase(it);
      break;
    }
}

int64_t DataSession::fillDirectly(const Query& q, const FieldList& fields, Error& err) {
  int area = createCursor(q.cursor, fields, err);
  if (!area) return -1;
  Cursor* c = this->area(area);
  // The query as a CTE keeps its parameters' numbers; texts are padded to their width as
  // every stored text is (_PADTEXT, a host function, counts bytes as the stored form does).
  std::string names, cols, values;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string n = "c" + std::to_string(i + 1);
    const FieldDef& f = c->fields()[i];
    names += (i ? ", " : "") + n;
    cols += (i ? ", " : "") + quoteName(f.name);
    values += i ? ", " : "";
    values +=
        f.type == Type::Character ? "_PADTEXT(" + n + ", " + std::to_string(f.width) + ")" : n;
  }
  const std::string sql = "WITH _query(" + names + ") AS (" + q.sql + ") INSERT INTO " +
                          c->sqlTable() + " (" + cols + ") SELECT " + values + " FROM _query";
  StatementLease ins = lendStatement(sql);
  if (!ins.get())
    return -2;  // a text that does not nest (a trailing semicolon, say): rows are copied instead
  for (size_t i = 0; i < q.params.size(); ++i) bindParameter(ins.get(), int(i) + 1, q.params[i]);
  const bool ok = sqlite3_step(ins.get()) == SQLITE_DONE;
  const int64_t count = ok ? int64_t(sqlite3_changes64(memory_)) : -1;
  if (!ok) err = queryError(memory_, "Result cursor " + q.cursor + " cannot be filled");
  if (!ok) {
    closeArea(area);
    return -1;
  }
  if (!c->goTop(err)) return -1;
  return count;
}

int64_t DataSession::runQuery(const Query& q, Error& err) {
  std::vector<std::unique_ptr<Cursor>> probes;  // keep file sources' shared locks during the query
  std::vector<std::string> schemas;             // the attached files this query reads
  for (const auto& src : q.sources) {
    const Cursor* c = nullptr;
    if (!src.alias.empty()) {
      c = find(src.alias);
      if (!c) {
        err = dataError(kErrAliasNotFound, "Alias '" + src.alias + "' is not found.", src.alias);
        return -1;
      }
    } else if (const Cursor* open = findByFile(src.file)) {
      c = open;  // already open here, perhaps exclusively
    } else {
      OpenOptions o;
      o.readOnly = true;
      auto probe = Cursor::open(src.file, o, &rt_, err);
      if (!probe) return -1;
      c = probe.get();
      probes.push_back(std::move(probe));
    }
    std::string from;
    if (c->isTemporary()) {
      from = "main." + c->sqlTable();
    } else {
      // Table files stay attached between queries, so their schema and pages are read once.
      std::string schema;
      if (!attachedSchema(*c, schemas, schema, err)) return -1;
      schemas.push_back(schema);
      from = schema + ".data";
    }
    std::string cols = src.recordNumbers ? "_recno" : "";
    for (const auto& f : c->fields()) cols += (cols.empty() ? "" : ", ") + quoteName(f.name);
    std::string view = quoteName(src.name);
    std::string definition =
        "SELECT " + cols + " FROM " + from + (rt_.settings().deleted ? " WHERE _deleted = 0" : "");
    // A view is made again only when its definition changes (another source, fields, or the
    // deleted setting): each change of the schema costs a parse of it.
    auto known = views_.find(view);
    if (known != views_.end() && known->second == definition) continue;
    clearStatements();  // a statement over the old view may have other columns
    if (known != views_.end()) {
      sqlite3_exec(memory_, ("DROP VIEW IF EXISTS temp." + view).c_str(), nullptr, nullptr,
                   nullptr);
      views_.erase(known);
    }
    if (sqlite3_exec(memory_, ("CREATE TEMP VIEW " + view + " AS " + definition).c_str(), nullptr,
                     nullptr, nullptr) != SQLITE_OK) {
      err = queryError(memory_, "Source '" + src.name + "' cannot be used");
      return -1;
    }
    views_[view] = definition;
  }

  // A query's statement is kept for the next run of the same text (views and attachments
  // staying as they are).
  StatementLease guard = lendStatement(q.sql);
  sqlite3_stmt* st = guard.get();
  if (!st) {
    err = queryError(memory_, "Query cannot be run");
    return -1;
  }
  if (!sqlite3_stmt_readonly(st)) {
    err = dataError(kErrQuery, "Query must be a SELECT that changes nothing.");
    return -1;
  }
  if (sqlite3_bind_parameter_count(st) != int(q.params.size())) {
    err = dataError(kErrQuery, "Query has " + std::to_string(sqlite3_bind_parameter_count(st)) +
                                   " parameters but " + std::to_string(q.params.size()) +
                                   " values were given.");
    return -1;
  }
  for (size_t i = 0; i < q.params.size(); ++i) bindParameter(st, int(i) + 1, q.params[i]);

  int ncol = sqlite3_column_count(st);
  FieldList fields;
  std::vector<bool> declared;
  DataSession::KeptQuery* kept = guard.kept();
  const int prepared = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
  if (kept && kept->columnsKnown && kept->preparedCount == prepared &&
      kept->columns.size() == size_t(ncol)) {
    fields = kept->columns;
    declared = kept->declared;
  } else {
    fields = columnsOf(st, declared);
    if (kept) {
      kept->columnsKnown = true;
      kept->preparedCount = prepared;
      kept->columns = fields;
      kept->declared = declared;
    }
  }

  // Every column taken directly from a source, into a cursor that is not one: one INSERT ...
  // SELECT fills it, without copying the rows out and back in.
  bool direct = std::all_of(declared.begin(), declared.end(), [](bool d) { return d; });
  for (const auto& src : q.sources)
    direct = direct && !iequals(src.alias, q.cursor) && !iequals(src.name, q.cursor);
  if (direct) {
    if (int64_t n = fillDirectly(q, fields, err); n != -2) return n;
    err = Error();
  }

  // Read every row first: the target cursor may be one of the sources.
  std::vector<std::vector<sqlite3_value*>> rows;
  auto freeRows = [&] {
    for (auto& r : rows)
      for (auto* v : r) sqlite3_value_free(v);
    rows.clear();
  };
  std::vector<Inferred> inferred(static_cast<size_t>(ncol));
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::vector<sqlite3_value*> row(static_cast<size_t>(ncol));
    for (int i = 0; i < ncol; ++i) {
      row[size_t(i)] = sqlite3_value_dup(sqlite3_column_value(st, i));
      if (declared[size_t(i)]) continue;
      Inferred& inf = inferred[size_t(i)];
      sqlite3_value* v = row[size_t(i)];
      switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
          inf.integer = true;
          inf.maxAbs = std::max(inf.maxAbs, std::fabs(double(sqlite3_value_int64(v))));
          break;
        case SQLITE_FLOAT:
          inf.real = true;
          inf.maxAbs = std::max(inf.maxAbs, std::fabs(sqlite3_value_double(v)));
          inf.decimals = std::max(inf.decimals, glue::naturalDecimals(sqlite3_value_double(v)));
          break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
          inf.text = true;
          inf.width = std::max(inf.width, size_t(sqlite3_value_bytes(v)));
          break;
        default:
          break;
      }
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) {
    err = queryError(memory_, "Query failed");
    freeRows();
    return -1;
  }
  guard.release();
  for (int i = 0; i < ncol; ++i) {
    if (declared[size_t(i)]) continue;
    FieldDef& f = fields[size_t(i)];
    const Inferred& inf = inferred[size_t(i)];
    if (inf.text) {
      f.type = inf.width > 254 ? Type::Memo : Type::Character;
      f.width = int(std::max<size_t>(inf.width, 1));
    } else if (inf.real || inf.integer) {
      f.type = Type::Numeric;
      f.decimals = inf.real ? std::max(inf.decimals, 0) : 0;
      int digits = int(formatNumber(inf.maxAbs, f.decimals).size()) + 1;
      f.width = std::clamp(digits, std::max(10, f.decimals + 2), 20);
    } else {
      f.type = Type::Character;
      f.width = 1;
    }
  }

  probes.clear();

  int area = createCursor(q.cursor, fields, err);
  if (!area) {
    freeRows();
    return -1;
  }
  Cursor* c = this->area(area);
  std::string sql = "INSERT INTO " + c->sqlTable() + " (_deleted";
  std::string params = "0";
  for (int i = 0; i < ncol; ++i) {
    sql += ", " + quoteName(c->fields()[size_t(i)].name);
    params += ", ?" + std::to_string(i + 1);
  }
  sql += ") VALUES (" + params + ")";
  sqlite3_stmt* ins = nullptr;
  sqlite3_exec(memory_, "BEGIN", nullptr, nullptr, nullptr);
  bool ok = sqlite3_prepare_v2(memory_, sql.c_str(), -1, &ins, nullptr) == SQLITE_OK;
  for (size_t r = 0; ok && r < rows.size(); ++r) {
    for (int i = 0; i < ncol; ++i) {
      sqlite3_value* v = rows[r][size_t(i)];
      const FieldDef& f = c->fields()[size_t(i)];
      if (f.type == Type::Character && sqlite3_value_type(v) == SQLITE_TEXT) {
        std::string s(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                      size_t(sqlite3_value_bytes(v)));
        if (s.size() < size_t(f.width)) s.append(size_t(f.width) - s.size(), ' ');
        sqlite3_bind_text(ins, i + 1, s.data(), int(s.size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_value(ins, i + 1, v);
      }
    }
    ok = sqlite3_step(ins) == SQLITE_DONE;
    sqlite3_reset(ins);
  }
  if (!ok) err = queryError(memory_, "Result cursor " + q.cursor + " cannot be filled");
  sqlite3_finalize(ins);
  sqlite3_exec(memory_, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  int64_t count = int64_t(rows.size());
  freeRows();
  if (!ok) {
    closeArea(area);
    return -1;
  }
  if (!c->goTop(err)) return -1;
  return count;
}

}  // namespace host::data
