// Unique names across processes and random ids.
#include "host/sys/unique_name.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"

namespace host::sys {
namespace {

// Uniqueness and spread are tested by volume: several processes generate names at the same time
// and hand them over in files, and random ids are drawn in one process. Sets do the checking,
// since a repeated name or id would leave the set smaller than the number generated.
bool inAlphabet(const std::string& s) {
  return s.find_first_not_of(kIdAlphabet) == std::string::npos;
}

TEST(UniqueNameTest, UniqueAcrossProcesses) {
  TestDir dir;
  const int kProcesses = 4, kNames = 20000;
  for (int p = 0; p < kProcesses; ++p) {
    if (fork() == 0) {
      std::string out;
      for (int i = 0; i < kNames; ++i) out += uniqueName() + "\n";
      writeFile(dir / ("names" + std::to_string(p)), out);
      // _exit skips the destructor of the copied TestDir, which would otherwise delete the
      // directory that the other processes still use.
      _exit(0);
    }
  }
  // Every child is waited for before the first file is read, so the files are complete.
  for (int p = 0; p < kProcesses; ++p) wait(nullptr);
  std::set<std::string> all;
  for (int p = 0; p < kProcesses; ++p) {
    std::string text = *readFile(dir / ("names" + std::to_string(p)));
    size_t pos = 0;
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      std::string name = text.substr(pos, nl - pos);
      ASSERT_EQ(name.size(), 10u);
      ASSERT_EQ(name[0], '_');
      ASSERT_TRUE(inAlphabet(name.substr(1))) << name;
      all.insert(name);
      pos = nl + 1;
    }
  }
  EXPECT_EQ(all.size(), size_t(kProcesses * kNames));
}

TEST(UniqueNameTest, RandomIdsUseTheWholeAlphabet) {
  std::set<std::string> ids;
  std::set<char> seen;
  for (int i = 0; i < 20000; ++i) {
    std::string id = randomId();
    ASSERT_EQ(id.size(), 9u);
    ASSERT_TRUE(inAlphabet(id));
    ids.insert(id);
    seen.insert(id.begin(), id.end());
  }
  EXPECT_EQ(ids.size(), 20000u);
  // 20000 ids hold 180000 characters, about 2900 for each of the 62, so a character not seen is
  // one that is not being produced.
  EXPECT_EQ(seen.size(), 62u);
}

}  // namespace
}  // namespace host::sys
