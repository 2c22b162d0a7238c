// The pool's size from vx.ini: absent, auto or 0 follow the core count; a number stands.
#include "connector/config.h"

#include <gtest/gtest.h>

#include <thread>

#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"

namespace connector {
namespace {

TEST(ConfigPoolSize, FollowsTheCoresUnlessSet) {
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  struct Case {
    const char* section;  // the qxcgi section's lines
    int pool, threads;    // effective pool size and NetworkThreads as read
  };
  const Case cases[] = {
      {"", cores, 0},
      {"PoolSize = auto\nNetworkThreads = AUTO\n", cores, 0},
      {"PoolSize = 0\nNetworkThreads = 0\n", cores, 0},
      {"PoolSize = 6\nNetworkThreads = 3\n", 6, 3},
      {"PoolSize = many\n", cores, 0},  // not a number: the default stands
  };
  host::sys::TestDir dir;
  for (const auto& c : cases) {
    ASSERT_TRUE(host::sys::writeFile(dir / "vx.ini", std::string("[qxcgi]\n") + c.section));
    Config config;
    ASSERT_TRUE(config.load(dir / "vx.ini"));
    EXPECT_EQ(config.effectivePoolSize(), c.pool) << c.section;
    EXPECT_EQ(config.networkThreads, c.threads) << c.section;
  }
}

TEST(ConfigPoolSize, AFreshFileSaysAutoAndReadsBackTheSame) {
  host::sys::TestDir dir;
  ASSERT_TRUE(Config().save(dir / "vx.ini"));
  EXPECT_NE(host::sys::readFile(dir / "vx.ini").value_or("").find("PoolSize = auto"),
            std::string::npos);
  Config back;
  back.poolSize = 9;
  ASSERT_TRUE(back.load(dir / "vx.ini"));
  EXPECT_EQ(back.poolSize, 0);
  Config explicitSize;
  explicitSize.poolSize = 5;
  ASSERT_TRUE(explicitSize.save(dir / "vx.ini"));
  ASSERT_TRUE(back.load(dir / "vx.ini"));
  EXPECT_EQ(back.effectivePoolSize(), 5);
}

}  // namespace
}  // namespace connector
