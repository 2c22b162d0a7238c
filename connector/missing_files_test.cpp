// Missing paths of the document root: remembered only where a change would be seen, and
// forgotten when one is.
#include "connector/missing_files.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <fstream>

#include "connector/client_address.h"
#include "host/sys/test_dir.h"

namespace connector {
namespace {

// Waits for the watches to report, as the network loop does, and lets them forget.
bool takeChange(MissingFiles& missing) {
  pollfd p{missing.fd(), POLLIN, 0};
  if (::poll(&p, 1, 2000) != 1) return false;
  missing.changed();
  return true;
}

TEST(MissingFiles, AFileThatAppearsIsForgottenAndLinksAreNeverRemembered) {
  host::sys::TestDir dir;
  const std::string root = dir / "root";
  std::filesystem::create_directories(root + "/sub");
  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir / "elsewhere", root + "/link");
  MissingFiles missing(root, realPath(root));
  ASSERT_GE(missing.fd(), 0);

  struct Case {
    std::string path;
    bool remembered;
  };
  const Case cases[] = {
      {root + "/page.xyz", true},         {root + "/sub/page.xyz", true},
      {root + "/not/yet/page.xyz", true},  // watched down to the root's own entries
      {root + "/link/page.xyz", false},    // a change at the link's target would go unseen
      {dir / "outside.xyz", false},
  };
  for (const Case& c : cases) {
    missing.remember(c.path);
    EXPECT_EQ(missing.known(c.path), c.remembered) << c.path;
  }

  std::ofstream(root + "/sub/other.txt") << "x";
  ASSERT_TRUE(takeChange(missing));
  for (const Case& c : cases) EXPECT_FALSE(missing.known(c.path)) << c.path;

  // Learnt again, and forgotten again when a directory on the way appears.
  missing.remember(root + "/not/yet/page.xyz");
  ASSERT_TRUE(missing.known(root + "/not/yet/page.xyz"));
  std::filesystem::create_directory(root + "/not");
  ASSERT_TRUE(takeChange(missing));
  EXPECT_FALSE(missing.known(root + "/not/yet/page.xyz"));
}

}  // namespace
}  // namespace connector
