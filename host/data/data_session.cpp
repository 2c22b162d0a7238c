// Work areas of a runtime.
#include "host/data/data_session.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "host/core/text.h"
#include "host/data/data_errors.h"
#include "host/data/sql_functions.h"

namespace host::data {

namespace {

// SQLite counts every allocation under one process-wide mutex by default, which the threads of
// a server contend for on every statement; the counts are never read here. This has to happen
// before SQLite's first use (afterwards the call is refused and changes nothing).
const bool kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

// Aliases follow the rules of field names (letters, digits, underscores, a letter first).
bool checkAlias(const std::string& alias, Error& err) {
  if (alias.empty()) return true;
  FieldDef probe;
  probe.name = alias;
  probe.type = Type::Logical;
  if (normaliseField(probe, err)) return true;
  err = dataError(kErrInvalidArgument, "Alias '" + alias + "' is not a valid name.", alias);
  return false;
}

}  // namespace

DataSession::DataSession(Runtime& rt) : rt_(rt) {
  sqlite3_open_v2(":memory:", &memory_,
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_busy_timeout(memory_, 10000);
  registerHostFunctions(memory_, &rt_);
}

DataSession::~DataSession() {
  clearStatements();
  areas_.clear();  // cursors drop their tables from memory_ first
  spare_.clear();
  sqlite3_close_v2(memory_);
}

Cursor* DataSession::area(int n) const {
  auto it = areas_.find(n);
  return it == areas_.end() ? nullptr : it->second.get();
}

Cursor* DataSession::find(std::string_view alias) const { return area(areaOf(alias)); }

int DataSession::areaOf(std::string_view alias) const {
  std::string_view a = trim(alias);
  for (const auto& [n, c] : areas_)
    if (iequals(c->alias(), a)) return n;
  return 0;
}

int DataSession::lowestFreeArea() const {
  int n = 1;
  for (const auto& [k, c] : areas_) {
    if (k != n) break;
    ++n;
  }
  return n;
}

std::vector<int> DataSession::openAreas() const {
  std::vector<int> out;
  for (const auto& [n, c] : areas_) out.push_back(n);
  return out;
}

bool DataSession::select(int n) {
  if (n < 0 || n > 32767) return false;
  selected_ = n == 0 ? lowestFreeArea() : n;
  return true;
}

bool DataSession::select(std::string_view alias, Error& err) {
  int n = areaOf(alias);
  if (!n) {
    err = dataError(kErrAliasNotFound, "Alias '" + std::string(alias) + "' is not found.", alias);
    return false;
  }
  selected_ = n;
  return true;
}

bool DataSession::closeArea(int n) {
  auto it = areas_.find(n);
  if (it == areas_.end()) return false;
  std::unique_ptr<Cursor> c = std::move(it->second);
  areas_.erase(it);
  Error ignored;
  if (c && c->isTemporary() && c->db() == memory_ && c->tags().empty() &&
      c->resetTemporary(ignored)) {
    constexpr size_t kSpareCursors = 8;
    if (spare_.size() >= kSpareCursors) spare_.erase(spare_.begin());
    spare_.push_back(std::move(c));
  }
  return true;
}

bool DataSession::close(std::string_view alias) {
  int n = areaOf(alias);
  return n && closeArea(n);
}

void DataSession::closeAll() {
  areas_.clear();
  spare_.clear();
}

int DataSession::adopt(std::unique_ptr<Cursor> c, Error& err, int n) {
  if (n < 0 || n > 32767) {
    err = makeError(kErrInvalidArgument, "work area");
    return 0;
  }
  if (n == 0) n = lowestFreeArea();
  int other = areaOf(c->alias());
  if (other && other != n) {
    err =
        dataError(kErrAliasInUse, "Alias name '" + c->alias() + "' is already in use.", c->alias());
    return 0;
  }
  areas_.erase(n);
  areas_[n] = std::move(c);
  selected_ = n;
  return n;
}

int DataSession::use(std::string_view path, const OpenOptions& options, std::string_view alias,
                     Error& err, int n) {
  std::string a = upper(trim(alias));
  if (!checkAlias(a, err)) return 0;
  if (!a.empty()) {
    int other = areaOf(a);
    if (other && other != (n ? n : -1)) {
      err = dataError(kErrAliasInUse, "Alias name '" + a + "' is already in use.", a);
      return 0;
    }
  }
  auto c = Cursor::open(path, options, &rt_, err);
  if (!c) return 0;
  if (!a.empty()) c->setAlias(a);
  return adopt(std::move(c), err, n);
}

int DataSession::useShared(std::string_view path, std::string_view alias, Error& err,
                           const OpenOptions& options) {
  constexpr int kRetryMs = 10;
  for (int waited = 0;; waited += kRetryMs) {
    err = Error{};
    if (int n = use(path, options, alias, err)) return n;
    if (err.number != kErrFileInUse || waited >= kSharedOpenWaitMs) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
  }
}

int DataSession::createTable(std::string_view path, FieldList fields, std::string_view alias,
                             Error& err) {
  std::string a = upper(trim(alias));
  if (!checkAlias(a, err)) return 0;
  if (!a.empty() && areaOf(a)) {
    err = dataError(kErrAliasInUse, "Alias name '" + a + "' is already in use.", a);
    return 0;
  }
  auto c = Cursor::create(path, std::move(fields), &rt_, err);
  if (!c) return 0;
  if (!a.empty()) c->setAlias(a);
  return adopt(std::move(c), err, 0);
}

int DataSession::createCursor(std::string_view name, FieldList fields, Error& err) {
  FieldDef probe;
  probe.name = std::string(trim(name));
  probe.type = Type::Logical;
  if (!normaliseField(probe, err)) {
    err.message = "Cursor name '" + std::string(name) + "' is not valid.";
    return 0;
  }
  auto sameFields = [&](const Cursor& old) {
    bool same = old.isTemporary() && old.db() == memory_ && old.tags().empty() &&
                old.fields().size() == fields.size();
    for (size_t i = 0; same && i < fields.size(); ++i) {
      FieldDef f = fields[i];
      Error ignored;
      const FieldDef& o = old.fields()[i];
      same = normaliseField(f, ignored) && f.name == o.name && f.type == o.type &&
             f.width == o.width && f.decimals == o.decimals && f.nullable == o.nullable;
    }
    return same;
  };
  int n = areaOf(probe.name);
  if (n) {
    // A cursor made again with the same fields (a query run once per request) keeps its table:
    // emptied instead of dropped and created, so the schema and prepared statements stay.
    Error resetErr;  // a cursor that cannot be emptied is made again: no error for that
    if (sameFields(*area(n)) && area(n)->resetTemporary(resetErr)) {
      selected_ = n;
      return n;
    }
    areas_.erase(n);  // dropped, not kept: the new cursor's table takes its name
  }
  // A closed one of that name: taken back when its fields are the same, else dropped now, as
  // the new cursor's table takes its name.
  for (auto it = spare_.begin(); it != spare_.end(); ++it) {
    if (!iequals((*it)->alias(), probe.name)) continue;
    std::unique_ptr<Cursor> old = std::move(*it);
    spare_.erase(it);
    if (sameFields(*old)) return adopt(std::move(old), err, 0);
    break;
  }
  auto c = Cursor::createTemporary(memory_, probe.name, std::move(fields), &rt_, err);
  if (!c) return 0;
  return adopt(std::move(c), err, n);
}

int DataSession::copyToTable(Cursor& source, std::string_view path, std::string_view alias,
                             Error& err) {
  std::vector<std::vector<Value>> rows;
  if (!source.scan(
          [&] {
            std::vector<Value> r;
            for (size_t i = 0; i < source.fields().size(); ++i) r.push_back(source.field(int(i)));
            rows.push_back(std::move(r));
            return true;
          },
          err))
    return 0;
  int n = createTable(path, source.fields(), alias, err);
  if (!n) return 0;
  if (!area(n)->appendRows(rows, err)) {
    closeArea(n);
    return 0;
  }
  return n;
}

}  // namespace host::data
