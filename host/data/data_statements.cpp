// UPDATE, DELETE FROM and INSERT INTO ... SELECT as queries followed by writes per record.
#include <functional>

#include "host/core/text.h"
#include "host/data/data_errors.h"
#include "host/data/data_session.h"

namespace host::data {
namespace {

// Runs q into its cursor and hands it to fn; the cursor is closed and the selection restored
// whatever fn does.
int64_t withResult(DataSession& s, std::string_view alias, const Query& q, Error& err,
                   const std::function<int64_t(Cursor& target, Cursor& result)>& fn) {
  // Running the query selects its result cursor, so the caller's area number is noted first and
  // selected again at the end.
  int selected = s.selected();
  Cursor* target = s.find(alias);
  if (!target) {
    err = dataError(kErrAliasNotFound, "Alias '" + std::string(alias) + "' is not found.", alias);
    return -1;
  }
  // runQuery closes an open area that has the result cursor's alias. A shared name would close the
  // target and leave its pointer dangling, so it is refused before the query runs, ignoring case
  // as alias lookup does.
  if (iequals(q.cursor, target->alias()) || q.cursor.empty()) {
    err =
        dataError(kErrInvalidArgument, "The statement's work cursor must have a name of its own.");
    return -1;
  }
  if (s.runQuery(q, err) < 0) return -1;
  int resultArea = s.areaOf(q.cursor);
  // A failure inside fn comes back as -1 in n rather than as an early return, so the closing and
  // reselecting below still happen.
  int64_t n = fn(*target, *s.area(resultArea));
  s.closeArea(resultArea);
  s.select(selected);
  return n;
}

}  // namespace

int64_t DataSession::updateRecords(std::string_view alias, const Query& q, Error& err) {
  return withResult(*this, alias, q, err, [&](Cursor& t, Cursor& r) -> int64_t {
    if (r.fields().empty() || r.fields()[0].name != "RECNO") {
      err = dataError(kErrQuery, "An update query must return _recno first.");
      return -1;
    }
    std::vector<int> targets;
    // Columns are matched by name, not position, and all of them before the first write, so an
    // unknown field changes no record. targets[0] belongs to result column 1, because column 0
    // holds the record number.
    for (size_t i = 1; i < r.fields().size(); ++i) {
      int f = t.fieldIndex(r.fields()[i].name);
      if (f < 0) {
        err = makeError(kErrVariableNotFound, r.fields()[i].name);
        err.message = "Field '" + r.fields()[i].name + "' is not found in " + t.alias() + ".";
        return -1;
      }
      targets.push_back(f);
    }
    int64_t changed = 0;
    // The matching rows were gathered before any write, so changing a field that the query's
    // condition tests cannot alter which records are visited.
    for (bool more = !r.eof(); more; more = !r.eof()) {
      if (!t.goTo(int64_t(r.field(0).number()), err)) return -1;
      std::vector<std::pair<int, Value>> values;
      for (size_t i = 0; i < targets.size(); ++i)
        values.emplace_back(targets[i], r.field(int(i) + 1));
      if (!t.replace(values, err)) return -1;
      ++changed;
      if (!r.skip(1, err)) return -1;
    }
    return changed;
  });
}

int64_t DataSession::deleteRecords(std::string_view alias, const Query& q, Error& err) {
  return withResult(*this, alias, q, err, [&](Cursor& t, Cursor& r) -> int64_t {
    if (r.fields().empty() || r.fields()[0].name != "RECNO") {
      err = dataError(kErrQuery, "A delete query must return _recno first.");
      return -1;
    }
    int64_t changed = 0;
    while (!r.eof()) {
      // The short circuit matters: if the move fails, deleteRecord must not act on whatever record
      // is current.
      if (!t.goTo(int64_t(r.field(0).number()), err) || !t.deleteRecord(err)) return -1;
      ++changed;
      if (!r.skip(1, err)) return -1;
    }
    return changed;
  });
}

int64_t DataSession::insertRecords(std::string_view alias, const Query& q, Error& err) {
  return withResult(*this, alias, q, err, [&](Cursor& t, Cursor& r) -> int64_t {
    std::vector<int> targets;
    for (const auto& f : r.fields()) {
      int i = t.fieldIndex(f.name);
      if (i < 0) {
        err = makeError(kErrVariableNotFound, f.name);
        err.message = "Field '" + f.name + "' is not found in " + t.alias() + ".";
        return -1;
      }
      targets.push_back(i);
    }
    std::vector<std::vector<Value>> rows;
    for (bool more = !r.eof(); more; more = !r.eof()) {
      std::vector<Value> row;
      // Starts with a blank for each table field, in table order, so fields the query omits stay
      // blank. With fields A, B, C and query columns C, A, targets is {2, 0}: row[2] and row[0]
      // are filled and B stays blank.
      for (const auto& f : t.fields()) row.push_back(blankValue(f));
      for (size_t i = 0; i < targets.size(); ++i) row[size_t(targets[i])] = r.field(int(i));
      rows.push_back(std::move(row));
      if (!r.skip(1, err)) return -1;
    }
    // Rows are written in one call after all are read, so a failure while reading adds nothing.
    if (!t.appendRows(rows, err)) return -1;
    return int64_t(rows.size());
  });
}

}  // namespace host::data
