// Request bodies: memory or file by threshold and budget, growth of chunked bodies, the room
// given back, loans for reading a body back, and body files left by a crash.
#include "connector/request_body.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "host/sys/test_dir.h"

namespace connector {
namespace {

// Each test picks its own fill character, so a readback shows by content that the pieces came back
// whole and in order.
std::string text(size_t n, char c = 'x') { return std::string(n, c); }

// With the threshold at 512, 100 bytes stay in memory and 600 go to a file. A memory budget of 50
// cannot hold 100 bytes, so that body goes to a file too, and 600 bytes fit neither 50 nor 500.
TEST(RequestBodyTest, ThresholdAndBudgetsChooseMemoryFileOrRefusal) {
  host::sys::TestDir dir;
  struct Case {
    const char* what;
    size_t memoryBudget, fileBudget, size;
    bool accepted, inFile;
  } cases[] = {
      {"small, in memory", 1000, 10000, 100, true, false},
      {"past the threshold, to a file", 1000, 10000, 600, true, true},
      {"no room in memory, to a file", 50, 10000, 100, true, true},
      {"no room anywhere", 50, 500, 600, false, false},
  };
  for (const auto& c : cases) {
    BodyBudget budget(c.memoryBudget, c.fileBudget);
    RequestBody body;
    EXPECT_EQ(body.begin(budget, 512, dir.path(), c.size, true), c.accepted) << c.what;
    if (!c.accepted) {
      // A refused body must leave both counts at zero, or every refusal would shrink the room for
      // later uploads.
      EXPECT_EQ(budget.memoryInUse() + budget.fileInUse(), 0u) << c.what;
      continue;
    }
    std::string data = text(c.size, 'a');
    ASSERT_TRUE(body.append(data)) << c.what;
    EXPECT_EQ(body.inFile(), c.inFile) << c.what;
    std::string back;
    ASSERT_TRUE(body.readAll(back));
    EXPECT_EQ(back, data) << c.what;
    if (c.inFile) {
      struct stat st {};
      ASSERT_EQ(::stat(body.path().c_str(), &st), 0) << c.what;
      // The file holds what a client sent, so only its owner may read or write it.
      EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
      EXPECT_EQ(budget.fileInUse(), c.size) << c.what;
    } else {
      EXPECT_EQ(budget.memoryInUse(), c.size) << c.what;
    }
    // path() returns a reference into the body, so the name is copied before reset to look for the
    // file afterwards.
    std::string path = body.path();
    body.reset();
    EXPECT_EQ(budget.memoryInUse() + budget.fileInUse(), 0u) << c.what;
    if (c.inFile) {
      EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    }
  }
}

TEST(RequestBodyTest, AChunkedBodyMovesToAFileAsItGrowsAndStopsAtTheFileBudget) {
  host::sys::TestDir dir;
  BodyBudget budget(1 << 20, 3000);
  RequestBody body;
  ASSERT_TRUE(body.begin(budget, 1000, dir.path(), 0, false));
  std::string whole;
  // The second piece brings the total to 1200, past the threshold of 1000. All four make 2400,
  // within the file budget of 3000, while 900 more would make 3300.
  for (char c : std::string("abcd")) {
    ASSERT_TRUE(body.append(text(600, c)));
    whole += text(600, c);
  }
  EXPECT_TRUE(body.inFile());
  EXPECT_EQ(budget.memoryInUse(), 0u) << "what was in memory went with the move";
  std::string back;
  ASSERT_TRUE(body.readAll(back));
  EXPECT_EQ(back, whole);
  EXPECT_FALSE(body.append(text(900))) << "past the file budget";
  body.reset();
  EXPECT_EQ(budget.fileInUse(), 0u);
}

TEST(RequestBodyTest, LoansWaitForRoomAndAreAtMostTheBudget) {
  BodyBudget budget(1000, 0);
  size_t first = budget.borrow(300, std::chrono::milliseconds(0));
  EXPECT_EQ(first, 600u) << "the body and the message made of it";
  // The first loan leaves 400 of 1000, too little for another 600.
  EXPECT_EQ(budget.borrow(300, std::chrono::milliseconds(20)), 0u) << "no room within the wait";
  std::thread giver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    budget.giveBack(first);
  });
  // Twice 5000 is cut to the limit of 1000, so this loan needs the whole budget and can only
  // succeed once the thread has returned the first 600.
  size_t big = budget.borrow(5000, std::chrono::seconds(5));
  giver.join();
  EXPECT_EQ(big, 1000u) << "a body larger than the budget waits for all of it";
  budget.giveBack(big);
}

TEST(RequestBodyTest, StaleBodyFilesAreRemovedAndYoungOnesKept) {
  host::sys::TestDir dir;
  for (const char* name : {".body_old.tmp", ".body_young.tmp", "VX_keep.TMP"})
    std::ofstream(dir / name) << "x";
  // Two hours is past the one-hour limit. The third file is aged as well, so only its name can
  // save it, and the young one only its age.
  utimbuf old{::time(nullptr) - 7200, ::time(nullptr) - 7200};
  ::utime((dir / ".body_old.tmp").c_str(), &old);
  ::utime((dir / "VX_keep.TMP").c_str(), &old);
  removeStaleBodyFiles(dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir / ".body_old.tmp"));
  EXPECT_TRUE(std::filesystem::exists(dir / ".body_young.tmp"));
  EXPECT_TRUE(std::filesystem::exists(dir / "VX_keep.TMP"));
}

}  // namespace
}  // namespace connector
