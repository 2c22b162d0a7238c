// The options of a program mode: forms, unknown names, missing values, numbers out of range.
#include "hosting/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace hosting {
namespace {

CommandLine parse(std::vector<const char*> args) {
  std::vector<char*> argv;
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  return CommandLine("prog", int(argv.size()), argv.data(), 2, {"home", "port"});
}

TEST(CommandLine, ReadsBothFormsAndRefusesWhatItDoesNotKnow) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    const char* home;
  } cases[] = {
      {{"prog", "serve", "--home", "/srv/a"}, true, "/srv/a"},
      {{"prog", "serve", "--home=/srv/b"}, true, "/srv/b"},
      {{"prog", "serve", "--home"}, false, ""},
      {{"prog", "serve", "--colour", "red"}, false, ""},
      {{"prog", "serve", "stray"}, false, ""},
  };
  for (const Case& c : cases) {
    CommandLine line = parse(c.args);
    EXPECT_EQ(line.ok(), c.ok) << c.args.back();
    if (c.ok) EXPECT_EQ(line.get("home"), c.home);
  }
}

TEST(CommandLine, NumbersInRangeOnly) {
  int port = 7;
  EXPECT_TRUE(parse({"prog", "serve"}).number("port", port, 0, 65535));
  EXPECT_EQ(port, 7);  // absent: untouched
  EXPECT_TRUE(parse({"prog", "serve", "--port", "8081"}).number("port", port, 0, 65535));
  EXPECT_EQ(port, 8081);
  for (const char* bad : {"65536", "-1", "80x", ""}) {
    int out = 1;
    EXPECT_FALSE(parse({"prog", "serve", "--port", bad}).number("port", out, 0, 65535)) << bad;
    EXPECT_EQ(out, 1);
  }
}

}  // namespace
}  // namespace hosting
