// The data layer's SQL connections (host/data/sql_link.h) as pass-through connections.
#include <cstring>

#include "host/core/object.h"
#include "host/core/text.h"
#include "host/data/sql_link.h"
#include "host/sql/sql_connection.h"

namespace host::sql {
namespace {

class PassThroughLink : public data::SqlLink {
 public:
  explicit PassThroughLink(Ref<qxSQLConnection> c) : connection_(std::move(c)) {}

  bool execute(const std::string& sql, const std::string& cursor, const std::vector<Value>& params,
               int64_t& affected, std::string& message) override {
    // A caller that names no cursor gets its rows in "sqlresult".
    Value r = connection_->Execute(sql, cursor.empty() ? "sqlresult" : cursor, params);
    // Only the number 1 is success. A text result is itself the error message; for another result
    // the message comes from the connection.
    if (!(r.isNumber() && r.number() == 1)) {
      message = r.isText() ? r.str() : connection_->cErrorMsg;
      return false;
    }
    affected = connection_->nRowCount;
    return true;
  }
  bool connected() const override { return connection_->IsConnected(); }

 private:
  Ref<qxSQLConnection> connection_;
};

}  // namespace

// The wait for the server, bounded: libpq's connect_timeout unless the string sets its own.
std::string withConnectTimeout(const std::string& connect, int seconds) {
  std::string c(trim(connect));
  // The name is looked for anywhere in the string, without regard to case. When nothing is added,
  // the trimmed string is returned.
  if (seconds <= 0 || lower(c).find("connect_timeout") != std::string::npos) return c;
  bool uri = istartsWith(c, "postgresql://") || istartsWith(c, "postgres://");
  if (uri)
    return c + (c.find('?') == std::string::npos ? "?" : "&") +
           "connect_timeout=" + std::to_string(seconds);
  // Without an '=' the string may be a plain file name such as "a.db", which appended text would
  // turn into another name.
  if (istartsWith(c, "sqlite:") || c.find('=') == std::string::npos) return c;
  return c + " connect_timeout=" + std::to_string(seconds);
}

// Returns null with message set when either the connect or the statement limit fails. A
// statementSeconds of 0 or less sets no limit.
std::unique_ptr<data::SqlLink> connectLink(const std::string& connect, int timeoutSeconds,
                                           int statementSeconds, std::string& message) {
  auto c = make<qxSQLConnection>();
  if (!c->Connect(withConnectTimeout(connect, timeoutSeconds)) ||
      (statementSeconds > 0 && !c->limitStatements(statementSeconds))) {
    message = c->cErrorMsg;
    return nullptr;
  }
  return std::make_unique<PassThroughLink>(c);
}

}  // namespace host::sql
