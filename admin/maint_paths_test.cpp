// Confined paths and upload names, and the masking of secrets on public pages.
#include "admin/maint_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "admin/maint_tables.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"

namespace admin {
namespace {

// Checks path confinement, upload names and the masking of secrets, the first two against real
// files, folders and links in a temporary directory. The path test has a start folder with wwwroot
// inside and an outside folder that links within start point to, so that a resolved path differs
// from the one asked for.
TEST(MaintPaths, NeitherDotDotNorALinkLeadsOutOfTheRoots) {
  host::sys::TestDir dir;
  std::filesystem::create_directories(dir / "start/wwwroot");
  std::filesystem::create_directories(dir / "outside");
  host::sys::writeFile(dir / "start/notes.txt", "n");
  host::sys::writeFile(dir / "outside/secret.txt", "s");
  ::symlink((dir / "outside/secret.txt").c_str(), (dir / "start/wwwroot/link.txt").c_str());
  ::symlink((dir / "outside").c_str(), (dir / "start/away").c_str());
  const std::vector<std::string> roots = {dir / "start", dir / "start/wwwroot"};
  EXPECT_NE(confinedFile(roots, dir / "start/notes.txt"), "");
  EXPECT_NE(confinedFile(roots, dir / "start/wwwroot/../notes.txt"), "");
  // One reason each: a dot-dot path, a link to a file, a linked folder on the way, a missing file,
  // and a folder where a file is wanted.
  for (const char* refused : {"start/../outside/secret.txt", "start/wwwroot/link.txt",
                              "start/away/secret.txt", "start/missing.txt", "start/wwwroot"})
    EXPECT_EQ(confinedFile(roots, dir / refused), "") << refused;
  EXPECT_NE(confinedFolder(roots, dir / "start/wwwroot"), "");
  EXPECT_EQ(confinedFolder(roots, dir / "start/away"), "");
  // Two steps up from wwwroot is the parent of start, which lies in neither root.
  EXPECT_EQ(confinedFolder(roots, dir / "start/wwwroot/../.."), "");
}

TEST(MaintPaths, UploadsNeverWriteProgramsSettingsOrThroughLinks) {
  host::sys::TestDir dir;
  host::sys::writeFile(dir / "tool", "#!/bin/sh\n");
  ::chmod((dir / "tool").c_str(), 0700);
  ::symlink("/etc/hostname", (dir / "pointer.txt").c_str());
  host::sys::writeFile(dir / "old.txt", "kept");
  std::string why;
  // old.txt exists already and still passes, since an ordinary file may be replaced.
  for (const char* ok : {"photo.gif", "old.txt", "report.pdf"})
    EXPECT_TRUE(isUploadableName(dir.path(), ok, why)) << ok;
  // The last two pass the extension list and fail because of what stands in the folder: an
  // executable file and a link.
  for (const char* refused : {"", ".", "..", "a/b.txt", "RostaviaApp.INI", "page.vxs", "run.hsc",
                              "Login.HTM", "qxSession.db", "tool", "pointer.txt"})
    EXPECT_FALSE(isUploadableName(dir.path(), refused, why)) << refused;
}

// The name decides, not the value, so name=pass stays. An encoded name is recognized too: in
// txt%50wd the %50 is P. A part without a value, such as b, is left as it is.
TEST(MaintTables, SecretsInQueryTextAreMasked) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"rvprocess~Login~&cUserId=ann&cPassword=hunter2",
       "rvprocess~Login~&cUserId=ann&cPassword=*****"},
      {"a=1&QXSESSIONID=abc&auth_token=x&b", "a=1&QXSESSIONID=*****&auth_token=*****&b"},
      {"txt%50wd=x&name=pass", "txt%50wd=*****&name=pass"},
      {"qxMaint~ShowLog", "qxMaint~ShowLog"},
  };
  for (const auto& c : cases) EXPECT_EQ(maskSecrets(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace admin
