// Export files: the names they are made and found by, their private folders, and removal by age.
#include "process/export_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "host/sys/test_dir.h"

namespace process {
namespace {

// Makes one export, finds it again, then varies session and name one at a time; each variation
// must give an empty path.
TEST(ExportFiles, AFileIsFoundOnlyByItsSessionAndItsExactName) {
  host::sys::TestDir home;
  auto file = newExportFile(home.path(), "Sess1on09", ".xls");
  ASSERT_TRUE(file);
  // newExportFile does not create the file, and exportFilePath answers only for one that exists.
  std::ofstream(file->path) << "sheet";
  EXPECT_EQ(file->name.size(), 8u + 1 + 22 + 4);
  EXPECT_EQ(exportFilePath(home.path(), "Sess1on09", file->name), file->path);
  struct stat st;
  for (const std::string dir : {"/exports", "/exports/Sess1on09"}) {
    ASSERT_EQ(::stat((home.path() + dir).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }

  // A file of the same name in a second session's folder gives the "../Other0001/" name a real
  // target, so its refusal comes from the form check and not from a missing file.
  std::filesystem::create_directories(home.path() + "/exports/Other0001");
  std::ofstream(home.path() + "/exports/Other0001/" + file->name) << "theirs";
  const std::string elsewhere = home.path() + "/exports/Other0001/" + file->name;
  std::string guessed = file->name;
  // Index 9 is the first random character. The changed name keeps the valid form, so the lookup
  // fails only because no such file exists.
  guessed[9] = guessed[9] == 'A' ? 'B' : 'A';
  struct Case {
    const char* session;
    std::string name;
  } refused[] = {
      {"Other9999", file->name},                    // another session
      {"../Other0001", file->name},                 // a session id that is a path
      {"Sess1on09", "../Other0001/" + file->name},  // a name that is a path
      {"Sess1on09", guessed},                       // a guessed name
      {"Sess1on09", file->name + ".bak"},
      {"Sess1on09", ""},
      {"", file->name},
  };
  for (const Case& c : refused)
    EXPECT_EQ(exportFilePath(home.path(), c.session, c.name), "") << c.session << " " << c.name;
  // A link planted in the folder is not a file of the export.
  const std::string link = home.path() + "/exports/Sess1on09/" + file->name.substr(0, 31) + ".pdf";
  // The link's name is well formed (31 characters of stem plus ".pdf") and its target is a regular
  // file, which leaves the link itself as the reason for refusal.
  ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
  EXPECT_EQ(exportFilePath(home.path(), "Sess1on09", file->name.substr(0, 31) + ".pdf"), "");

  EXPECT_FALSE(newExportFile(home.path(), "../x", ".xls"));
  EXPECT_FALSE(newExportFile(home.path(), "", ".xls"));
  // After the leading dot is dropped, "x/s" still holds a slash.
  EXPECT_FALSE(newExportFile(home.path(), "Sess1on09", ".x/s"));
}

TEST(ExportFiles, OldFilesAndTheFoldersTheyLeaveEmptyAreRemoved) {
  host::sys::TestDir home;
  auto old = newExportFile(home.path(), "OldSess01", ".pdf");
  auto recent = newExportFile(home.path(), "NewSess01", ".pdf");
  ASSERT_TRUE(old && recent);
  std::ofstream(old->path) << "old";
  std::ofstream(recent->path) << "new";
  struct utimbuf past {};
  past.actime = past.modtime = std::time(nullptr) - 7200;
  // Sets the old file's last write back 7200 seconds, twice the 3600 allowed below; the other file
  // keeps its fresh time.
  ASSERT_EQ(::utime(old->path.c_str(), &past), 0);
  // The result counts files only: the removed session folder does not add to it.
  EXPECT_EQ(removeOldExports(home.path(), 3600), 1);
  EXPECT_FALSE(std::filesystem::exists(old->path));
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/exports/OldSess01"));
  EXPECT_TRUE(std::filesystem::exists(recent->path));
  // A missing exports folder is no error and counts as nothing removed.
  EXPECT_EQ(removeOldExports(home.path() + "/nowhere", 1), 0);
}

}  // namespace
}  // namespace process
