// Basic authentication against a user file of yescrypt hashes.
#include "connector/basic_auth.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace connector {
namespace {

TEST(BasicAuth, OnlyAKnownUserWithTheRightPasswordIsVerified) {
  std::string hash = hashPassword("pa:ss word");
  ASSERT_EQ(hash.rfind("$y$", 0), 0u) << hash;
  EXPECT_TRUE(checkPassword("pa:ss word", hash));
  EXPECT_FALSE(checkPassword("pa:ss wore", hash));

  std::string path = testing::TempDir() + "basic_auth_users";
  std::ofstream(path) << "# users\nann:" << hash << "\nbroken line\nlocked:*\n";
  UserFile users;
  ASSERT_TRUE(users.load(path));
  // "ann:pa:ss word" — the password may hold a colon.
  EXPECT_EQ(users.verify("Basic YW5uOnBhOnNzIHdvcmQ="), "ann");
  EXPECT_EQ(users.verify("basic   YW5uOnBhOnNzIHdvcmQ=  "), "ann");
  const char* refused[] = {
      "Basic YW5uOnBhOnNzIHdvcmU=",  // ann:pa:ss wore
      "Basic bG9ja2VkOng=",          // locked:x (a "*" hash never matches)
      "Basic Ym9iOng=",              // bob:x, unknown
      "Basic !!!!",
      "Basic ",
      "Digest YW5uOnBhOnNzIHdvcmQ=",
      "",
      "Basic OnBhc3M=",  // ":pass"
  };
  for (const char* header : refused) EXPECT_FALSE(users.verify(header)) << header;
  std::remove(path.c_str());
  EXPECT_FALSE(users.load(path));
  EXPECT_FALSE(users.verify("Basic YW5uOnBhOnNzIHdvcmQ="));
}

}  // namespace
}  // namespace connector
