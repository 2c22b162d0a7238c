// The real-path check of files named by requests, on real files and links.
#include "process/request_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"

namespace process {
namespace {

namespace fs = std::filesystem;

TEST(RequestFile, OnlyFilesWhoseRealPathIsInsideTheRoot) {
  host::sys::TestDir dir;
  const std::string root = dir / "web";
  fs::create_directories(root + "/sub");
  fs::create_directories(dir / "outside");
  host::sys::writeFile(root + "/page.vxs", "p");
  host::sys::writeFile(root + "/sub/Page.VX", "p");
  host::sys::writeFile(dir / "outside/secret.vx", "s");
  fs::create_symlink(dir / "outside/secret.vx", root + "/link.vx");
  fs::create_symlink(root + "/page.vxs", root + "/inner.vxs");
  fs::create_directory_symlink(dir / "outside", root + "/linked");
  struct {
    std::string path;
    bool servable;
  } cases[] = {
      {root + "/page.vxs", true},
      {root + "/sub/page.vx", true},  // found as the readers find it, without regard to case
      {root + "/inner.vxs", true},    // a link that stays inside
      {root + "/link.vx", false},
      {root + "/linked/secret.vx", false},
      {root + "/sub/../../outside/secret.vx", false},
      {root + "/missing.vx", false},
      {root + "/sub", false},  // a folder is no page
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(resolvesInside(root, c.path), c.servable) << c.path;
  EXPECT_TRUE(resolvesInside(root + "/", root + "/page.vxs"));
  EXPECT_FALSE(resolvesInside(dir / "nosuchroot", root + "/page.vxs"));
}

}  // namespace
}  // namespace process
