// The batch writer of session touches when a touch cannot be written.
#include "process/session_touches.h"

#include <gtest/gtest.h>

#include "host/core/date.h"
#include "host/core/value.h"
#include "host/sys/test_dir.h"

namespace process {
namespace {

// A touch of a table that cannot be written (here: its folder is gone) is tried with the next
// batches, then given up and counted; the writer is free again for the next touch.
TEST(SessionTouchesTest, ATouchThatCannotBeWrittenIsGivenUpAndCounted) {
  host::sys::TestDir dir;
  const std::string path = dir / "gone/qxSession.db";
  auto describe = [&] {
    return SessionTableInfo{path,
                            dir / "gone/qxSession.lck",
                            "data",
                            {"SESSIONID", host::Type::Character, 9, 0, false},
                            {"LASTON", host::Type::DateTime, 8, 0, false}};
  };
  SessionTouches touches;
  touches.add(path, describe, 1, "abcdefghi", host::DateTime::now(), 1, 900);
  EXPECT_TRUE(touches.flush());
  EXPECT_EQ(touches.lostTouches(), 1u);
  touches.add(path, describe, 2, "jklmnopqr", host::DateTime::now(), 1, 900);
  EXPECT_TRUE(touches.flush());
  EXPECT_EQ(touches.lostTouches(), 2u);
}

}  // namespace
}  // namespace process
