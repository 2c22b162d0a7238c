// The member objects on PostgreSQL: the same rows and order as on the table files for a table of
// searches, the install and copy commands, save/add/delete, and a database that does not answer.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "app/member_data.h"
#include "app/member_sql.h"
#include "app/start_directory.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/data/sql_link_pool.h"
#include "host/sql/sql_connection.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"
#include "server/request_log.h"
#include "server/request_log_sql.h"
#include "tests/data/postgres_server.h"

namespace app {
namespace {

using host::Value;

class MemberSqlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (host::testing::PostgresServer::findBinaries().empty()) return;
    server_ = new host::testing::PostgresServer();
    if (!server_->start(why_)) {
      delete server_;
      server_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (host::testing::PostgresServer::findBinaries().empty())
      GTEST_SKIP() << "PostgreSQL server binaries are not installed (Debian package postgresql)";
    ASSERT_TRUE(server_) << why_;
    registerMemberClasses();
    host::sql::registerSqlClasses();
    // A database of its own per test.
    static int serial = 0;
    database_ = "members" + std::to_string(++serial);
    auto admin = host::make<host::sql::qxSQLConnection>();
    ASSERT_TRUE(admin->Connect(server_->connectString())) << admin->cErrorMsg;
    ASSERT_EQ(admin->Execute("CREATE DATABASE " + database_).number(), 1) << admin->cErrorMsg;
  }

  std::string connect() const { return server_->connectString(database_); }

  host::Ref<DRAV_Member> sqlMember() {
    auto m = host::make<DRAV_Member>();
    m->cSQLConnectString = connect();
    return m;
  }

  // Every row of the cursor as text, one line per row, values trimmed.
  std::string rows(const std::string& cursor) {
    host::data::Cursor* c = host::data::dataSession(rt_).find(cursor);
    if (!c) return "(no cursor)";
    std::string out;
    host::Error err;
    for (c->goTop(err); !c->eof(); c->skip(1, err)) {
      for (size_t i = 0; i < c->fields().size(); ++i) {
        Value v = c->field(int(i));
        out += (i ? "|" : "") + std::string(host::trim(v.isNull() ? "" : v.text()));
      }
      out += "\n";
    }
    return out;
  }

  static host::testing::PostgresServer* server_;
  static std::string why_;
  std::string database_;
  host::sys::TestDir dir_;
  host::Runtime rt_;
  host::RuntimeScope scope_{rt_};
};

host::testing::PostgresServer* MemberSqlTest::server_ = nullptr;
std::string MemberSqlTest::why_;

// A start directory's sample members plus names that hold the search's wildcard characters,
// copied by the program's own commands; then each search on both back ends.
TEST_F(MemberSqlTest, SearchesGiveTheSameRowsInTheSameOrderOnBothBackEnds) {
  std::string error;
  auto home = prepareStartDirectory(dir_ / "home", &error, 40);
  ASSERT_TRUE(home) << error;
  auto table = host::make<DRAV_Member>();
  table->cDataPath = home->path + "data/";
  ASSERT_TRUE(table->CreateTable()) << table->cErrorMsg;
  const char* names[][3] = {{"Ro%f", "Dune", "Oslo"},    {"Roof", "Dune", "oslo "},
                            {"Ro_d", "Fen", "Bergen"},   {"R\\x", "Fen", ""},
                            {"alto", "dune", "Ålesund"}, {"пётр", "Fen", "Oslo"},
                            {"ÿvonne", "Ash", ""}};
  for (const auto& n : names) {
    ASSERT_TRUE(table->GetBlankRecord());
    auto data = table->oData.object();
    data->setProperty("PK", Value(double(table->CreateNewId()), 0));
    data->setProperty("M_FNAME", Value(n[0]));
    data->setProperty("M_LNAME", Value(n[1]));
    data->setProperty("M_CITY", Value(n[2]));
    ASSERT_TRUE(table->Save()) << table->cErrorMsg;
  }
  std::string command = std::string(ROSTAVIA_PROGRAM) + " sql-copy --home " + home->path +
                        " --connect '" + connect() + "' >" + (dir_ / "copy.out") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n"
                                             << host::sys::readFile(dir_ / "copy.out").value_or("");
  auto sql = sqlMember();

  struct Case {
    const char *first, *last, *order, *city;
  };
  const Case cases[] = {
      {"", "", "", ""},   // no name: nobody, with the five columns
      {"a", "", "", ""},  // a prefix, any case, by last name then key
      {"", "b", "m_fname desc", ""},
      {"ro%", "", "", ""},  // wildcard characters are literal
      {"ro_", "", "", ""},
      {"r\\", "", "", ""},
      {"%", "", "", ""},
      {"_", "", "", ""},
      {"ro", "dune", "pk desc", ""},
      {"", "", "", "OSLO"},  // a city on its own, any case and blanks
      {"ro", "", "", " oslo"},
      {"", "", "", "Oslo'; DROP TABLE member; --"},
      {"п", "", "", ""},  // a bound past "п" is no whole character
      {"ÿ", "", "m_lname, m_fname", ""},
      {"\xff", "", "", ""},        // bytes that are no character begin no name
      {"", "f", "cPassword", ""},  // not a result column: last name order
      {"", "f", "pk; DROP TABLE member", ""},
      {"", "", "", "\xc3"},
  };
  int finding = 0;  // searches that find someone: the table is no table of empty answers
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "|" + c.last + "|" + c.order + "|" + c.city);
    ASSERT_GE(table->QueryByParameters("c_table", c.first, c.last, c.order, c.city), 0)
        << table->cErrorMsg;
    ASSERT_GE(sql->QueryByParameters("c_sql", c.first, c.last, c.order, c.city), 0)
        << sql->cErrorMsg;
    EXPECT_EQ(rows("c_sql"), rows("c_table"));
    EXPECT_EQ(host::data::dataSession(rt_).find("c_sql")->fields().size(), 5u);
    finding += rows("c_table").empty() ? 0 : 1;
  }
  EXPECT_GE(finding, 10);
  ASSERT_GE(table->QueryByParameters("c_table", "a", "", "", ""), 1);
  ASSERT_GE(table->QueryCities("c_table"), 1);
  ASSERT_GE(sql->QueryCities("c_sql"), 1) << sql->cErrorMsg;
  EXPECT_EQ(rows("c_sql"), rows("c_table"));
  // The member table is still there after the searches that tried to drop it.
  EXPECT_GT(sql->QueryByParameters("c_sql", "a", "", "", ""), 0) << sql->cErrorMsg;

  // A second copy into the filled tables stops and writes nothing.
  EXPECT_NE(std::system(command.c_str()), 0);
  auto conn = host::make<host::sql::qxSQLConnection>();
  ASSERT_TRUE(conn->Connect(connect()));
  ASSERT_EQ(conn->Execute("SELECT count(*) FROM member", "c_n").number(), 1);
  EXPECT_EQ(host::data::dataSession(rt_).find("c_n")->field(0).number(), 47);
}

TEST_F(MemberSqlTest, SaveAddLoadAndDeleteThroughTheDatabase) {
  auto conn = host::make<host::sql::qxSQLConnection>();
  ASSERT_TRUE(conn->Connect(connect()));
  std::string message;
  ASSERT_TRUE(installMemberSchema(*conn, message)) << message;
  ASSERT_TRUE(installMemberSchema(*conn, message)) << "again: " << message;
  auto m = sqlMember();
  ASSERT_TRUE(m->GetBlankRecord()) << m->cErrorMsg;
  int64_t first = m->CreateNewId(), second = m->CreateNewId();
  EXPECT_GT(first, 0) << m->cErrorMsg;
  EXPECT_EQ(second, first + 1);
  auto data = m->oData.object();
  data->setProperty("PK", Value(double(first), 0));
  data->setProperty("M_FNAME", Value("O'Brien"));
  data->setProperty("M_LNAME", Value("Smith; DROP TABLE member"));
  data->setProperty("CUSERID", Value("obrien"));
  data->setProperty("CPASSWORD", Value("Secret"));
  data->setProperty("M_NOTES", Value::memo("line one\nline two"));
  data->setProperty("M_JOINED", Value(*host::Date::fromCivil(2026, 12, 1)));
  ASSERT_TRUE(m->Save()) << m->cErrorMsg;

  auto other = sqlMember();  // another process's object sees the row
  ASSERT_TRUE(other->Load(Value(double(first), 0))) << other->cErrorMsg;
  auto loaded = other->oData.object();
  EXPECT_EQ(host::trim(loaded->get("M_FNAME").str()), "O'Brien");
  EXPECT_EQ(host::trim(loaded->get("M_LNAME").str()), "Smith; DROP TABLE member");
  EXPECT_EQ(loaded->get("M_NOTES").str(), "line one\nline two");
  EXPECT_EQ(loaded->get("M_NOTES").type(), host::Type::Memo);
  EXPECT_EQ(loaded->get("M_JOINED").text(), Value(*host::Date::fromCivil(2026, 12, 1)).text());
  EXPECT_TRUE(loaded->get("M_LASTUPDATED").isDateTime()) << "an empty time is blank, not null";
  EXPECT_TRUE(isPasswordHash(loaded->get("CPASSWORD").str())) << "stored as its hash";
  EXPECT_EQ(other->QueryUserByIdAndPassword("c_user", " OBRIEN ", "secret"), 1) << other->cErrorMsg;
  EXPECT_EQ(other->QueryUserByIdAndPassword("c_user", "obrien", "wrong"), 0);

  // An update of the same key, then a password set by user id.
  loaded->setProperty("M_FNAME", Value("Aoife"));
  ASSERT_TRUE(other->Save()) << other->cErrorMsg;
  ASSERT_TRUE(m->Load(Value(double(first), 0)));
  EXPECT_EQ(host::trim(m->oData.object()->get("M_FNAME").str()), "Aoife");
  ASSERT_TRUE(m->SetPassword("OBrien", "changed")) << m->cErrorMsg;
  EXPECT_EQ(m->QueryUserByIdAndPassword("c_user", "obrien", "CHANGED"), 1);
  EXPECT_FALSE(m->SetPassword("nobody", "x"));
  EXPECT_NE(m->cErrorMsg.find("nobody"), std::string::npos);

  // A value too long for its column fails the save and changes nothing.
  ASSERT_TRUE(m->Load(Value(double(first), 0)));
  m->oData.object()->setProperty("M_FNAME", Value(std::string(31, 'x')));
  EXPECT_FALSE(m->Save());
  EXPECT_FALSE(m->cErrorMsg.empty());
  ASSERT_TRUE(other->Load(Value(double(first), 0)));
  EXPECT_EQ(host::trim(other->oData.object()->get("M_FNAME").str()), "Aoife");

  EXPECT_TRUE(other->Delete()) << other->cErrorMsg;
  EXPECT_FALSE(other->Delete()) << "the row is gone";
  EXPECT_FALSE(m->Load(Value(double(first), 0)));
}

// The server ends every connection (as a restart does): the next call connects again and works.
TEST_F(MemberSqlTest, AConnectionTheServerEndedIsMadeAgain) {
  auto conn = host::make<host::sql::qxSQLConnection>();
  ASSERT_TRUE(conn->Connect(connect()));
  std::string message;
  ASSERT_TRUE(installMemberSchema(*conn, message)) << message;
  auto m = sqlMember();
  ASSERT_TRUE(m->GetBlankRecord()) << m->cErrorMsg;
  m->oData.object()->setProperty("PK", Value(7.0, 0));
  m->oData.object()->setProperty("M_FNAME", Value("Ada"));
  ASSERT_TRUE(m->Save()) << m->cErrorMsg;
  auto admin = host::make<host::sql::qxSQLConnection>();
  ASSERT_TRUE(admin->Connect(server_->connectString()));
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(admin
                ->Execute("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                          " WHERE datname = ? AND pid <> pg_backend_pid()",
                          "c_ended", {Value(database_)})
                .number(),
            1)
      << admin->cErrorMsg;
  EXPECT_EQ(m->QueryByParameters("c_member", "ad", "", ""), 1) << m->cErrorMsg;
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("connecting again"), std::string::npos) << log;
  EXPECT_TRUE(m->Load(Value(7.0, 0))) << m->cErrorMsg;
}

// Something that takes the connection and never answers: without the bounded wait a request
// would hang on it.
TEST_F(MemberSqlTest, ADatabaseThatDoesNotAnswerFailsWithinTheWaitAndIsLogged) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(s, 8), 0);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  auto m = host::make<DRAV_Member>();
  m->cSQLConnectString =
      "host=127.0.0.1 port=" + std::to_string(ntohs(a.sin_port)) + " dbname=x user=postgres";
  m->nSQLTimeout = 2;
  ::testing::internal::CaptureStderr();
  auto start = std::chrono::steady_clock::now();
  int64_t n = m->QueryByParameters("c_member", "a", "", "");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string log = ::testing::internal::GetCapturedStderr();
  ::close(s);
  EXPECT_EQ(n, -1);
  EXPECT_LT(seconds, 6.0);
  EXPECT_NE(m->cErrorMsg.find("The database cannot be reached"), std::string::npos) << m->cErrorMsg;
  EXPECT_NE(log.find("the database cannot be reached"), std::string::npos) << log;
  EXPECT_FALSE(m->Save());
  EXPECT_EQ(m->CreateNewId(), 0);
}

// Connections to the server's database, as it counts them.
int64_t connectionsTo(host::sql::qxSQLConnection& admin, const std::string& database) {
  admin.Execute("SELECT count(*) FROM pg_stat_activity WHERE datname = ?", "c_count",
                {Value(database)});
  host::data::Cursor* c = host::data::dataSession(*host::Runtime::current()).find("c_count");
  host::Error err;
  int64_t n = c && c->goTop(err) && !c->eof() ? int64_t(c->field(0).number()) : -1;
  host::data::dataSession(*host::Runtime::current()).close("c_count");
  return n;
}

// The member and phones objects of a process share the pool's connections: calls one after
// the other need one, however many objects make them; a statement past its time is cancelled
// and fails with the server's reason, and the connection serves the next one.
TEST_F(MemberSqlTest, ObjectsOfAProcessShareConnectionsAndAStatementHasATimeLimit) {
  auto conn = host::make<host::sql::qxSQLConnection>();
  ASSERT_TRUE(conn->Connect(connect()));
  std::string message;
  ASSERT_TRUE(installMemberSchema(*conn, message)) << message;
  conn->Disconnect();
  std::vector<host::Ref<DRAV_Member>> members;
  for (int i = 0; i < 5; ++i) {
    members.push_back(sqlMember());
    EXPECT_EQ(members.back()->QueryByParameters("c_member", "", "", ""), 0)
        << members.back()->cErrorMsg;
  }
  auto phones = host::make<DRAV_Phones>();
  phones->cSQLConnectString = connect();
  EXPECT_EQ(phones->Query("SELECT * FROM phones", "c_phones"), 0) << phones->cErrorMsg;
  auto admin = host::make<host::sql::qxSQLConnection>();
  ASSERT_TRUE(admin->Connect(server_->connectString()));
  EXPECT_EQ(connectionsTo(*admin, database_), 1);

  auto slow = sqlMember();
  slow->nSQLStatementTimeout = 1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(slow->Query("SELECT pg_sleep(10)", "c_slow"), -1);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 4.0);
  EXPECT_NE(slow->cErrorMsg.find("statement timeout"), std::string::npos) << slow->cErrorMsg;
  EXPECT_EQ(slow->Query("SELECT 1 AS one", "c_one"), 1) << slow->cErrorMsg;
}

// The request log on the database: records written in batches by the process's writer, the
// count, the errors view and the purge; and `rostavia log` of a start directory on it.
TEST_F(MemberSqlTest, TheRequestLogOnTheDatabase) {
  auto conn = host::make<host::sql::qxSQLConnection>();
  ASSERT_TRUE(conn->Connect(connect()));
  std::string message;
  ASSERT_TRUE(installMemberSchema(*conn, message)) << message;
  host::data::SqlLinkSettings database{connect(), 5, 30};
  {
    server::RequestLog log(rt_, "", database);
    host::Error err;
    ASSERT_TRUE(log.setLogging(true, err));
    ASSERT_TRUE(log.logRequest("rvprocess~List", "10.0.0.7", 0.25, false, "vx.exe", err));
    ASSERT_TRUE(log.logRequest("ERROR: 1234 in List", "", 150, true, "/srv/vx.exe", err));
    ASSERT_TRUE(log.logRequest("it's; DROP TABLE member", "10.0.0.8", 0.01, false, "", err));
    EXPECT_EQ(log.recordCountText(), "3 Total Records");
    ASSERT_TRUE(log.setErrorFilter(true, err)) << err.message;
    EXPECT_NE(rows("CGILOG").find("|ERROR: 1234 in List|vx.exe|Unknown|99.99|"), std::string::npos)
        << rows("CGILOG");
    EXPECT_EQ(host::data::dataSession(rt_).find("CGILOG")->recordCount(), 1);
    ASSERT_TRUE(log.setErrorFilter(false, err)) << err.message;
    EXPECT_EQ(host::data::dataSession(rt_).find("CGILOG")->recordCount(), 3);
  }

  std::string home = dir_.path() + "/home";
  std::string passwd = std::string("echo pw | ") + ROSTAVIA_PROGRAM + " passwd DEMO --home " +
                       home + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(passwd.c_str()), 0);
  host::sys::writeFile(home + "/RostaviaApp.ini",
                       "[Main]\ncSQLConnectString = " + connect() + "\n");
  std::string out = home + "/log.txt";
  ASSERT_EQ(std::system((std::string(ROSTAVIA_PROGRAM) + " log --tail 2 --home " + home + " >" +
                         out + " 2>&1")
                            .c_str()),
            0)
      << host::sys::readFile(out).value_or("");
  std::string printed = host::sys::readFile(out).value_or("");
  EXPECT_EQ(printed.find("rvprocess~List"), std::string::npos) << "only the last two\n" << printed;
  EXPECT_NE(printed.find("99.99s  Unknown  ERROR: 1234 in List  [vx.exe]  ERROR"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("it's; DROP TABLE member"), std::string::npos) << printed;

  server::RequestLog log(rt_, "", database);
  // The view the maintenance pages query, the counts, and a purge of what came before a time.
  host::Error err;
  ASSERT_TRUE(log.openView(err)) << err.message;
  EXPECT_EQ(host::data::dataSession(rt_).find("CGILOG")->recordCount(), 3);
  host::DateTime later = host::DateTime::now().addSeconds(3600);
  EXPECT_EQ(log.countSince(), 3);
  EXPECT_EQ(log.countSince(&later), 0);
  EXPECT_TRUE(log.purgeBefore(later));
  EXPECT_EQ(log.countSince(), 0);
  ASSERT_TRUE(log.logRequest("after the purge", "10.0.0.9", 0.1, false, "", err));
  EXPECT_EQ(log.clear(false), "Request Log cleared...");
  EXPECT_EQ(log.recordCountText(), "0 Total Records");
}

// Keys drawn at once by many processes' objects (threads here, each with its own runtime) are
// never the same: a key handed out twice made the second save of it overwrite the first.
TEST_F(MemberSqlTest, NewKeysDrawnAtOnceAreAllDifferent) {
  auto conn = host::make<host::sql::qxSQLConnection>();
  ASSERT_TRUE(conn->Connect(connect()));
  std::string message;
  ASSERT_TRUE(installMemberSchema(*conn, message)) << message;
  constexpr int kThreads = 8, kKeys = 150;
  std::vector<std::vector<int64_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      host::Runtime rt;
      host::RuntimeScope scope(rt);
      auto m = host::make<DRAV_Member>();
      m->cSQLConnectString = connect();
      for (int i = 0; i < kKeys; ++i) drawn[size_t(t)].push_back(m->CreateNewId());
    });
  for (auto& t : threads) t.join();
  std::set<int64_t> keys;
  for (const auto& d : drawn)
    for (int64_t k : d) {
      EXPECT_GT(k, 0);
      keys.insert(k);
    }
  EXPECT_EQ(keys.size(), size_t(kThreads * kKeys));
}

}  // namespace
}  // namespace app
