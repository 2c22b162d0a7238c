// The two stores a session test runs against: a session table in a temp directory, and the
// SQL variant on a PostgreSQL server the test starts (one per test binary).
#pragma once

#include <memory>
#include <string>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/sys/test_dir.h"
#include "process/session.h"
#include "process/session_schema.h"
#include "process/session_sql.h"
#include "process/session_touches.h"
#include "tests/data/postgres_server.h"

namespace process::testing {

class SessionBackend {
 public:
  virtual ~SessionBackend() = default;
  // A session object on this store.
  virtual host::Ref<qxSession> make() = 0;
  // Stored records (deleted ones aside) with the id, or all of them for "".
  virtual int64_t rows(const std::string& id) = 0;
  // The stored value of a field of the first record with the id.
  virtual host::Value stored(const std::string& id, const std::string& field) = 0;
};

class TableBackend : public SessionBackend {
 public:
  host::Ref<qxSession> make() override {
    auto s = host::make<qxSession>();
    s->cDataPath = dir_.path() + "/";
    return s;
  }
  host::data::Cursor* table() {
    // What the table holds once this process's queued touches are written.
    SessionTouches::forProcess().flush();
    auto& ds = host::data::dataSession(*host::Runtime::current());
    host::data::Cursor* c = ds.find("qxSession");
    if (!c) {
      auto s = make();
      s->LocateSession(host::Value("none"));
      c = ds.find("qxSession");
    }
    return c;
  }
  int64_t rows(const std::string& id) override {
    host::data::Cursor* c = table();
    host::Error err;
    int64_t n = 0;
    c->setOrder("", err);
    for (c->goTop(err); !c->eof(); c->skip(1, err))
      if (!c->isDeleted() && (id.empty() || trimmed(c->field(0).str()) == id)) ++n;
    return n;
  }
  host::Value stored(const std::string& id, const std::string& field) override {
    host::data::Cursor* c = table();
    host::Error err;
    c->setOrder("", err);
    for (c->goTop(err); !c->eof(); c->skip(1, err)) {
      if (!c->isDeleted() && trimmed(c->field(0).str()) == id) {
        host::Value v;
        c->field(field, v, err);
        return v;
      }
    }
    return host::Value::null();
  }
  const std::string& dir() const { return dir_.path(); }

 private:
  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  host::sys::TestDir dir_;
};

class PostgresBackend : public SessionBackend {
 public:
  // Starts the shared server on first use; why says what is missing.
  static bool available(std::string& why) {
    static std::string reason;
    static std::unique_ptr<host::testing::PostgresServer> server = [] {
      if (host::testing::PostgresServer::findBinaries().empty()) {
        reason = "PostgreSQL server binaries are not installed (Debian package postgresql)";
        return std::unique_ptr<host::testing::PostgresServer>();
      }
      auto s = std::make_unique<host::testing::PostgresServer>();
      if (!s->start(reason)) s.reset();
      return s;
    }();
    server_ = server.get();
    why = reason;
    return server_ != nullptr;
  }
  // A fresh schema: the table dropped (with the functions on its row type) and installed again.
  bool reset(std::string& why) {
    conn_ = host::make<host::sql::qxSQLConnection>();
    if (!conn_->Connect(server_->connectString())) return why = conn_->cErrorMsg, false;
    conn_->Execute("DROP TABLE IF EXISTS qxSession CASCADE");
    return installSessionSchema(*conn_, why);
  }
  host::Ref<qxSession> make() override {
    auto s = host::make<qxSessionSQL>();
    s->oSQL = conn_;
    return s;
  }
  int64_t rows(const std::string& id) override {
    host::Value r = id.empty()
                        ? conn_->Execute("SELECT count(*) FROM qxSession", "pgcount")
                        : conn_->Execute("SELECT count(*) FROM qxSession WHERE sessionid = ?",
                                         "pgcount", {host::Value(id)});
    if (!r.isNumber()) return -1;
    auto* c = host::data::dataSession(*host::Runtime::current()).find("pgcount");
    return c ? int64_t(c->field(0).number()) : -1;
  }
  host::Value stored(const std::string& id, const std::string& field) override {
    for (char ch : field)
      if (!std::isalpha(static_cast<unsigned char>(ch))) return host::Value::null();
    host::Value r = conn_->Execute("SELECT " + field + " FROM qxSession WHERE sessionid = ?",
                                   "pgfield", {host::Value(id)});
    auto* c = host::data::dataSession(*host::Runtime::current()).find("pgfield");
    if (!r.isNumber() || !c || c->eof()) return host::Value::null();
    return c->field(0);
  }
  host::sql::qxSQLConnection& connection() { return *conn_; }
  static host::testing::PostgresServer* server() { return server_; }

 private:
  static inline host::testing::PostgresServer* server_ = nullptr;
  host::Ref<host::sql::qxSQLConnection> conn_;
};

}  // namespace process::testing
