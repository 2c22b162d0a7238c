// The SQLite side of the pass-through connection and the placeholder numbering.
#include <gtest/gtest.h>

#include "host/core/runtime.h"
#include "host/data/data_session.h"
#include "host/sql/sql_connection.h"
#include "host/sql/sql_driver.h"
#include "host/sys/test_dir.h"

namespace host::sql {
namespace {

TEST(Placeholders, NumberedOutsideQuotesAndComments) {
  EXPECT_EQ(numberPlaceholders("SELECT ?, '?', \"a?\", ? -- ?\n, ? /* ? */"),
            "SELECT $1, '?', \"a?\", $2 -- ?\n, $3 /* ? */");
  EXPECT_EQ(numberPlaceholders("x = 'it''s ?' AND y = ?"), "x = 'it''s ?' AND y = $1");
  // Numbered ones keep their number; a plain one after them takes the next.
  EXPECT_EQ(numberPlaceholders("a >= ?1 AND a < ?2 AND b = ?12 AND c = ?"),
            "a >= $1 AND a < $2 AND b = $12 AND c = $13");
}

// Runs a whole round against a database file in a temporary directory: create, insert, select into
// a cursor, then one failing statement and one failing connect.
TEST(SqliteConnection, StatementsWithParametersIntoCursor) {
  sys::TestDir dir;
  Runtime rt;
  RuntimeScope scope(rt);
  auto conn = make<qxSQLConnection>();
  ASSERT_TRUE(conn->Connect("sqlite:" + (dir / "x.sqlite")));
  EXPECT_EQ(conn->Execute("CREATE TABLE t (id INTEGER, name TEXT, amount REAL)").number(), 1);
  // The amounts stored are 1.5, 3.0 and 4.5.
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(conn->Execute("INSERT INTO t VALUES (?, ?, ?)", "",
                            {Value(i), Value("n" + std::to_string(i)), Value(i * 1.5, 1)})
                  .number(),
              1);
  // The 1 returned means success, not a row count: the rows with id 2 and 3 both match, as
  // recordCount() shows below.
  EXPECT_EQ(
      conn->Execute("SELECT id, name, amount FROM t WHERE id >= ? ORDER BY id", "c_t", {Value(2)})
          .number(),
      1);
  auto& s = rt.extension<data::DataSession>();
  ASSERT_TRUE(s.current());
  EXPECT_EQ(s.current()->alias(), "C_T");
  EXPECT_EQ(s.current()->recordCount(), 2);
  // Fields count from zero, so field(1) is name, and the cursor stands on its first row, id 2.
  EXPECT_EQ(s.current()->field(1).str(), "n2");
  EXPECT_DOUBLE_EQ(s.current()->field(2).number(), 3.0);
  // A failed statement returns its error text instead of a number and leaves the same text in
  // cErrorMsg.
  Value bad = conn->Execute("SELECT nope FROM t");
  ASSERT_TRUE(bad.isText());
  EXPECT_NE(bad.str().find("nope"), std::string::npos);
  EXPECT_EQ(conn->cErrorMsg, bad.str());
  // SQLite creates a missing database file but not missing directories, so this open fails.
  EXPECT_FALSE(conn->Connect("sqlite:" + (dir / "no/such/dir/x.db")));
  EXPECT_FALSE(conn->cErrorMsg.empty());
}

}  // namespace
}  // namespace host::sql
