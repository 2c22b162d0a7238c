// Numbers of the command line: in range only, untouched when absent.
#include "hosting/command_line.h"

#include <gtest/gtest.h>

namespace hosting {
namespace {

TEST(CommandLine, NumbersInRangeOnly) {
  CommandLine line("prog");
  int port = 7;
  EXPECT_TRUE(line.number("port", port, 0, 65535));
  EXPECT_EQ(port, 7);  // absent: untouched
  line.set("port", "8081");
  EXPECT_TRUE(line.number("port", port, 0, 65535));
  EXPECT_EQ(port, 8081);
  for (const char* bad : {"65536", "-1", "80x", ""}) {
    line.set("port", bad);
    int out = 1;
    EXPECT_FALSE(line.number("port", out, 0, 65535)) << bad;
    EXPECT_EQ(out, 1);
  }
}

}  // namespace
}  // namespace hosting
