// The SQL pass-through connection against a real PostgreSQL server started for the test.
#include <gtest/gtest.h>

#include <memory>

#include "host/core/runtime.h"
#include "host/data/data_session.h"
#include "host/sql/sql_connection.h"
#include "tests/data/postgres_server.h"

namespace host::sql {
namespace {

// One server is started for the whole suite and shared through static members, while each test
// gets its own Runtime and a freshly connected qxSQLConnection from SetUp. The tests send
// statements through that connection and check what comes back as a number, an error text, a
// cursor of the runtime's DataSession or changed parameters. What a test creates stays in the
// shared database, so each test that creates something drops or replaces its own table or
// procedure first.
class PostgresTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (testing::PostgresServer::findBinaries().empty()) return;
    server_ = new testing::PostgresServer();
    // A failed start leaves server_ null and the reason in why_, which SetUp then reports for each
    // test. Deleting the object also removes its temp directory.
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
    // Missing binaries skip the test, but binaries whose server did not start make it fail.
    if (testing::PostgresServer::findBinaries().empty())
      GTEST_SKIP() << "PostgreSQL server binaries are not installed (Debian package postgresql)";
    ASSERT_TRUE(server_) << why_;
    conn_ = make<qxSQLConnection>();
    ASSERT_TRUE(conn_->Connect(server_->connectString())) << conn_->cErrorMsg;
  }
  data::Cursor* current() { return rt_.extension<data::DataSession>().current(); }

  static testing::PostgresServer* server_;
  static std::string why_;
  Runtime rt_;
  // Members are destroyed in reverse order: the connection is released first, then the scope ends,
  // and the runtime goes last.
  RuntimeScope scope_{rt_};
  Ref<qxSQLConnection> conn_;
};

testing::PostgresServer* PostgresTest::server_ = nullptr;
std::string PostgresTest::why_;

TEST_F(PostgresTest, StatementsWithParametersIntoNamedCursor) {
  ASSERT_EQ(conn_->Execute("DROP TABLE IF EXISTS member").number(), 1) << conn_->cErrorMsg;
  ASSERT_EQ(
      conn_
          ->Execute(
              "CREATE TABLE member (pk int PRIMARY KEY, lname varchar(30), amount numeric(8,2),"
              " joined date, seen timestamp, active boolean, notes text)")
          .number(),
      1)
      << conn_->cErrorMsg;
  // The values follow the column order. The name holds a quote and a semicolon, which would break
  // the statement if it were pasted into the SQL text instead of being passed as a value.
  Value r = conn_->Execute(
      "INSERT INTO member VALUES (?, ?, ?, ?, ?, ?, ?)", "",
      {Value(1), Value("O'Brien; DROP TABLE member"), Value(12.5, 2),
       Value(*Date::fromCivil(2026, 12, 22)), Value(*DateTime::fromParts(2026, 12, 22, 13, 5, 9)),
       Value(true), Value::null()});
  ASSERT_EQ(r.number(), 1) << conn_->cErrorMsg;
  ASSERT_EQ(
      conn_->Execute("INSERT INTO member (pk, lname) VALUES (?, ?)", "", {Value(2), Value("Smith")})
          .number(),
      1);
  // The statement comes from cSQL here; the call itself brings only the cursor name and the
  // parameter. The pattern % matches both names, and ORDER BY puts the row with pk 1 first, which
  // the field checks below read.
  conn_->cSQL = "SELECT * FROM member WHERE lname LIKE ? ORDER BY pk";
  ASSERT_EQ(conn_->Execute("", "c_pg", {Value("%")}).number(), 1) << conn_->cErrorMsg;
  data::Cursor* c = current();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->alias(), "C_PG");
  EXPECT_EQ(c->recordCount(), 2);
  const auto& f = c->fields();
  ASSERT_EQ(f.size(), 7u);
  EXPECT_EQ(f[1].type, Type::Character);
  EXPECT_EQ(f[1].width, 30);
  EXPECT_EQ(f[2].type, Type::Numeric);
  EXPECT_EQ(f[2].decimals, 2);
  EXPECT_EQ(f[3].type, Type::Date);
  EXPECT_EQ(f[4].type, Type::DateTime);
  EXPECT_EQ(f[5].type, Type::Logical);
  // The column is 30 wide and the name has 26 characters, so only those are compared and any
  // padding after them is ignored.
  EXPECT_EQ(c->field(1).str().substr(0, 26), "O'Brien; DROP TABLE member");
  EXPECT_DOUBLE_EQ(c->field(2).number(), 12.5);
  EXPECT_EQ(c->field(3).date(), *Date::fromCivil(2026, 12, 22));
  EXPECT_EQ(c->field(4).dateTime().hour(), 13);
  EXPECT_TRUE(c->field(5).logical());
  EXPECT_TRUE(c->field(6).isNull());

  // Success gives the number 1, failure gives the message as text, so callers can tell them apart
  // by type.
  Value bad = conn_->Execute("SELECT * FROM no_such_table");
  ASSERT_TRUE(bad.isText());
  EXPECT_NE(bad.str().find("no_such_table"), std::string::npos) << bad.str();
  EXPECT_EQ(current()->alias(), "C_PG") << "a failed statement leaves the work areas alone";
}

TEST_F(PostgresTest, StoredProcedureWithOutputParameters) {
  ASSERT_EQ(conn_
                ->Execute("CREATE OR REPLACE PROCEDURE add_and_greet(a int, b int, INOUT total int,"
                          " INOUT greeting text) LANGUAGE plpgsql AS $$ BEGIN total := a + b;"
                          " greeting := 'hello ' || b; END $$")
                .number(),
            1)
      << conn_->cErrorMsg;
  // The flag marks a parameter that receives a value. Results are written back into the same
  // vector: 2 + 40 puts 42 in params[2], and b = 40 makes "hello 40" in params[3].
  std::vector<ProcedureParameter> params{
      {Value(2), false}, {Value(40), false}, {Value::null(), true}, {Value::null(), true}};
  ASSERT_EQ(conn_->CallProcedure("add_and_greet", params).number(), 1) << conn_->cErrorMsg;
  EXPECT_EQ(params[2].value.number(), 42);
  EXPECT_EQ(params[3].value.str(), "hello 40");
  Value bad = conn_->CallProcedure("no_such_proc", params);
  EXPECT_TRUE(bad.isText());
  EXPECT_TRUE(conn_->CallProcedure("x; DROP", params).isText());

  Value result;
  // Called by name, the procedure's name takes args[0], which moves the parameters up by one:
  // total is args[3], and 1 + 2 gives 3.
  std::vector<Value> args{Value("add_and_greet"), Value(1), Value(2), Value::null(), Value::null()};
  ASSERT_EQ(conn_->callMethod("CallProcedure", args, result), CallStatus::Ok);
  EXPECT_EQ(args[3].number(), 3);
}

TEST_F(PostgresTest, ConnectFailureGivesTheDriverMessage) {
  auto other = make<qxSQLConnection>();
  // The server is the running one and only the database is missing, so the refusal comes from the
  // server and names it.
  EXPECT_FALSE(other->Connect("host=127.0.0.1 port=" + std::to_string(server_->port()) +
                              " dbname=nodb user=postgres"));
  EXPECT_NE(other->cErrorMsg.find("nodb"), std::string::npos) << other->cErrorMsg;
  EXPECT_TRUE(other->Execute("SELECT 1").isText());
}

}  // namespace
}  // namespace host::sql
