// The write-ahead log of a table under a steady stream of commits.
#include "host/data/wal_checkpointer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "host/data/cursor.h"
#include "host/sys/test_dir.h"

namespace host::data {
namespace {

TEST(WriteAheadLog, StaysBoundedUnderASteadyStreamOfCommits) {
  sys::TestDir dir;
  Runtime rt;
  Error err;
  auto c = Cursor::create(dir / "t", {{"n", Type::Integer, 4, 0, false}}, &rt, err);
  ASSERT_TRUE(c) << err.message;
  c.reset();
  c = Cursor::open(dir / "t", {}, &rt, err);  // shared, as servers open tables
  ASSERT_TRUE(c && c->append({{0, Value::integer(0)}}, err)) << err.message;
  // Well past the point where only the background thread would have copied the log back.
  for (int i = 1; i <= 12000; ++i)
    ASSERT_TRUE(c->replace({{0, Value::integer(i)}}, err)) << err.message;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "t.db-wal").c_str(), &st), 0);
  EXPECT_LT(st.st_size, off_t(12000) * 4096) << "the log started over at least once";
  auto other = Cursor::open(dir / "t", {}, &rt, err);
  ASSERT_TRUE(other && other->goTo(1, err));
  EXPECT_EQ(other->field(0).number(), 12000);
}

}  // namespace
}  // namespace host::data
