// The PostgreSQL driver: libpq, parameters sent in text format apart from the statement.
#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "host/core/text.h"
#include "host/sql/sql_driver.h"

namespace host::sql {
namespace {

// Type OIDs that PostgreSQL assigns to its built-in types, as PQftype returns them. They are fixed
// by the server, so the values must not be renumbered.
enum Oid_ : unsigned {
  kBool = 16,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kFloat4 = 700,
  kFloat8 = 701,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTimestamp = 1114,
  kTimestampTz = 1184,
  kNumeric = 1700,
};

// Gives a result column a name that normaliseField accepts and that no earlier column holds. A
// refused name in the second column becomes "EXP_2"; a third column repeating "ID" becomes "ID_3".
// The Logical type only serves to make the probe a complete field definition.
std::string fieldName(const char* raw, size_t index, const data::FieldList& before) {
  data::FieldDef probe;
  probe.name = raw ? raw : "";
  probe.type = Type::Logical;
  Error ignored;
  std::string name =
      data::normaliseField(probe, ignored) ? probe.name : "EXP_" + std::to_string(index + 1);
  for (const auto& f : before)
    if (f.name == name) return name + "_" + std::to_string(index + 1);
  return name;
}

// Owns one libpq connection. execute prepares the parameters, run sends the statement and waits
// for the answer, and execute then turns the text result into typed fields and rows. Once broken_
// is set it stays set, so a lost connection needs a new driver.
class PostgresDriver : public SqlDriver {
 public:
  // Takes ownership of c, which the destructor closes with PQfinish; the caller must not close it
  // as well.
  explicit PostgresDriver(PGconn* c) : conn_(c) {}
  ~PostgresDriver() override { PQfinish(conn_); }
  // broken_ is checked besides PQstatus, because libpq can still report a good connection after
  // run has given up on an unanswered statement.
  bool connected() const override { return !broken_ && PQstatus(conn_) == CONNECTION_OK; }

  // Sets the limit at the server and, once the server accepts it, the longer local wait used by
  // run. For 30 seconds the server gets 30000 ms and waitLimitMs_ becomes 32000, leaving the
  // server time to report its own cancellation. Zero or less removes both limits; on failure the
  // earlier local wait stays.
  bool limitStatements(int seconds, std::string& message) override {
    PGresult* r = PQexec(conn_, ("SET statement_timeout = " +
                                 std::to_string(seconds > 0 ? int64_t(seconds) * 1000 : 0))
                                    .c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) message = std::string(trimRight(PQerrorMessage(conn_)));
    PQclear(r);
    if (ok) waitLimitMs_ = seconds > 0 ? (int64_t(seconds) + kAnswerGraceSeconds) * 1000 : -1;
    return ok;
  }

  bool execute(const std::string& sql, const std::vector<Value>& params, ResultSet& out,
               std::string& message) override {
    // texts owns the strings and values points into them, so texts must be complete before the
    // first c_str() is taken: growing it could move the strings and leave dangling pointers. A
    // parameter without text becomes nullptr, which libpq sends as SQL NULL.
    std::vector<std::optional<std::string>> texts;
    for (const auto& p : params) texts.push_back(parameterText(p));
    std::vector<const char*> values;
    for (const auto& t : texts) values.push_back(t ? t->c_str() : nullptr);
    std::string text = numberPlaceholders(sql);
    PGresult* r = run(text, values, message);
    if (!r) return false;
    // Frees the result on every return below; the string views taken from it are valid only until
    // then.
    std::unique_ptr<PGresult, void (*)(PGresult*)> guard(r, PQclear);
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
      message = std::string(trimRight(PQresultErrorMessage(r)));
      if (message.empty()) message = std::string(trimRight(PQerrorMessage(conn_)));
      while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
      return false;
    }
    out = ResultSet{};
    // PQcmdTuples gives an empty string for commands without a row count, which atoll turns into
    // 0.
    out.affected = std::atoll(PQcmdTuples(r));
    if (st != PGRES_TUPLES_OK) return true;
    out.hasRows = true;
    int ncol = PQnfields(r);
    // Marks the columns whose type is settled by the server's description. The others carry their
    // values as text and are left to inferFields after the rows are read.
    std::vector<bool> known(size_t(ncol), true);
    for (int c = 0; c < ncol; ++c) {
      data::FieldDef f;
      f.name = fieldName(PQfname(r, c), size_t(c), out.fields);
      f.nullable = true;
      int mod = PQfmod(r, c);
      switch (PQftype(r, c)) {
        case kBool:
          f.type = Type::Logical;
          break;
        case kInt2:
        case kInt4:
          f.type = Type::Integer;
          break;
        case kInt8:
          // Twenty characters hold the longest int8 value, a sign and 19 digits.
          f.type = Type::Numeric, f.width = 20;
          break;
        case kFloat4:
        case kFloat8:
          f.type = Type::Double;
          break;
        case kNumeric:
          f.type = Type::Numeric;
          // The type modifier packs precision and scale, offset by 4. numeric(10,2) arrives as
          // 655366, giving precision 10, scale 2, width 12 with room for sign and point, and 2
          // decimals. Width is capped at 20 and decimals at two less than the width. A numeric
          // declared without precision has modifier -1 and takes the branch below.
          if (mod >= 4) {
            int precision = ((mod - 4) >> 16) & 0xffff, scale = (mod - 4) & 0xffff;
            f.width = std::min(20, precision + (scale > 0 ? 2 : 1));
            f.decimals = std::min(scale, f.width - 2 > 0 ? f.width - 2 : 0);
          } else {
            f.width = 20, f.decimals = 6;
          }
          break;
        case kDate:
          f.type = Type::Date;
          break;
        case kTimestamp:
        case kTimestampTz:
          f.type = Type::DateTime;
          break;
        case kBpchar:
        case kVarchar:
          // The modifier is the declared length plus 4, so varchar(50) arrives as 54. Lengths
          // above 254, or none at all, fall through and are handled as text.
          if (mod > 4 && mod - 4 <= 254) {
            f.type = Type::Character, f.width = mod - 4;
            break;
          }
          [[fallthrough]];
        default:
          known[size_t(c)] = false;
          break;
      }
      Error ignored;
      // A definition that normaliseField refuses is demoted to an undetermined column. It is still
      // added below, since fields must stay in step with the column numbers.
      if (known[size_t(c)] && !data::normaliseField(f, ignored)) known[size_t(c)] = false;
      out.fields.push_back(f);
    }
    for (int row = 0; row < PQntuples(r); ++row) {
      std::vector<Value> values;
      for (int c = 0; c < ncol; ++c) {
        // PQgetvalue returns an empty string for NULL too, so only this test tells the two apart.
        if (PQgetisnull(r, row, c)) {
          values.push_back(Value::null());
          continue;
        }
        std::string_view v(PQgetvalue(r, row, c), size_t(PQgetlength(r, row, c)));
        const data::FieldDef& f = out.fields[size_t(c)];
        if (!known[size_t(c)]) {
          values.push_back(Value(v));
          continue;
        }
        switch (f.type) {
          case Type::Logical:
            values.push_back(Value(v == "t"));
            break;
          case Type::Integer:
            values.push_back(Value::integer(int32_t(std::atol(std::string(v).c_str()))));
            break;
          case Type::Double:
            values.push_back(Value::doubleNumber(parseNumber(v)));
            break;
          case Type::Numeric:
            values.push_back(Value(parseNumber(v), f.decimals));
            break;
          case Type::Date:
            values.push_back(Value(data::parseDateText(v)));
            break;
          case Type::DateTime:
            // The first 19 characters are "2026-01-31 12:30:45"; fractions of a second and a zone
            // offset after them are cut off.
            values.push_back(Value(data::parseDateTimeText(v.substr(0, 19))));
            break;
          default:
            values.push_back(Value(v));
            break;
        }
      }
      out.rows.push_back(std::move(values));
    }
    inferFields(out, known);
    return true;
  }

 private:
  // The server cancels a statement at its limit; this much longer without an answer, it is
  // taken to have stopped answering and the connection is given up.
  static constexpr int kAnswerGraceSeconds = 2;

  // Sends the statement and waits for its result (the last one; the first error wins), at most
  // waitLimitMs_. nullptr with message when no result came.
  PGresult* run(const std::string& text, const std::vector<const char*>& values,
                std::string& message) {
    // The null type array lets the server infer parameter types, and the final 0 asks for results
    // as text, which the parsing in execute relies on.
    if (!PQsendQueryParams(conn_, text.c_str(), int(values.size()), nullptr, values.data(), nullptr,
                           nullptr, 0)) {
      message = std::string(trimRight(PQerrorMessage(conn_)));
      if (PQstatus(conn_) != CONNECTION_OK) broken_ = true;
      return nullptr;
    }
    // One deadline covers the whole statement, however many waits it takes. With no limit set it
    // is computed but not consulted.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitLimitMs_);
    PGresult* kept = nullptr;
    for (;;) {
      // PQgetResult blocks while libpq is busy, which would defeat the deadline, so input is
      // awaited with poll first. A signal or an expired poll goes round again and recomputes the
      // time left.
      while (PQisBusy(conn_)) {
        int waitMs = -1;
        if (waitLimitMs_ >= 0) {
          auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
          if (left <= 0) {
            PQclear(kept);
            // The connection is mid-statement and cannot be used again.
            broken_ = true;
            message = "the database did not answer within " + std::to_string(waitLimitMs_ / 1000) +
                      " seconds";
            return nullptr;
          }
          waitMs = int(left);
        }
        pollfd p{PQsocket(conn_), POLLIN, 0};
        int n = ::poll(&p, 1, waitMs);
        if (n < 0 && errno != EINTR) broken_ = true;
        if ((n > 0 && !PQconsumeInput(conn_)) || broken_) {
          PQclear(kept);
          broken_ = true;
          message = std::string(trimRight(PQerrorMessage(conn_)));
          if (message.empty()) message = "the database connection broke";
          return nullptr;
        }
      }
      // Results are fetched until nullptr even after an error, because libpq accepts no new
      // statement before that.
      PGresult* r = PQgetResult(conn_);
      if (!r) break;
      bool keptFailed = kept && PQresultStatus(kept) != PGRES_TUPLES_OK &&
                        PQresultStatus(kept) != PGRES_COMMAND_OK;
      if (keptFailed) {
        PQclear(r);
        continue;
      }
      PQclear(kept);
      kept = r;
    }
    if (!kept) {
      message = std::string(trimRight(PQerrorMessage(conn_)));
      if (message.empty()) message = "no result";
      if (PQstatus(conn_) != CONNECTION_OK) broken_ = true;
      return nullptr;
    }
    // A result can arrive just before the connection drops, such as the server's closing error. It
    // is still returned, and connected() reports the loss.
    if (PQstatus(conn_) != CONNECTION_OK) broken_ = true;
    return kept;
  }

  PGconn* conn_;
  int64_t waitLimitMs_ = -1;  // -1: no bound
  bool broken_ = false;
};

}  // namespace

// A failed PQconnectdb normally still returns an object, which holds the error text and must be
// freed; null means memory ran out, and PQfinish accepts that too. The message is copied before
// the object is freed.
std::unique_ptr<SqlDriver> connectPostgres(const std::string& connect, std::string& message) {
  PGconn* c = PQconnectdb(connect.c_str());
  if (!c || PQstatus(c) != CONNECTION_OK) {
    message = c ? std::string(trimRight(PQerrorMessage(c))) : "out of memory";
    while (!message.empty() && message.back() == '\n') message.pop_back();
    PQfinish(c);
    return nullptr;
  }
  // Server notices (a DROP ... IF EXISTS that had nothing to drop) are not errors; keep them
  // off stderr.
  PQsetNoticeProcessor(
      c, [](void*, const char*) {}, nullptr);
  return std::make_unique<PostgresDriver>(c);
}

}  // namespace host::sql
