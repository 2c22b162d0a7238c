// The response variants: file, in-memory and buffered, with real files in a temp directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/class_table.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"
#include "http/response_file.h"
#include "http/response_hooks.h"
#include "http/response_string.h"
#include "http/response_string_no_buffer.h"
#include "http/response_test_support.h"

namespace {

namespace fs = std::filesystem;

// Exercises three ways a response can hold its text: written straight to a named file, kept in
// memory, and kept in memory up to a limit and then moved to a temporary file. The fixture gives
// its tests a directory of their own and makes it the system temp directory, so filesIn, which
// returns bare entry names in no fixed order, shows whether a temporary file exists. The tests
// check both the text read back and what is left on disk.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// Points the system temp directory at a fresh directory for the test.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    // The value is copied because setenv may overwrite the storage getenv points into. hadOld_
    // tells a variable that was not set from one that was set but empty.
    if (old) saved_ = old, hadOld_ = true;
    ::setenv("TMPDIR", tmp_.path().c_str(), 1);
  }
  void TearDown() override {
    // With no earlier value the variable is removed, not left empty, so later tests find the
    // environment as it was.
    if (hadOld_)
      ::setenv("TMPDIR", saved_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  host::sys::TestDir tmp_;
  std::string saved_;
  bool hadOld_ = false;
};

using ResponseFileTest = TempDirTest;
using ResponseStringTest = TempDirTest;

TEST_F(ResponseFileTest, GetOutputEmptiesOrKeepsTheFile) {
  const std::string path = tmp_ / "VX_out.htm";
  auto r = qxResponseFile::create(path);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cFileName, path);
  r->Write("one|");
  r->WriteLn("two");
  // Passing true keeps the text in the file, so "three" below is added after it; the plain call
  // reads the text and empties the file.
  EXPECT_EQ(r->GetOutput(true), "one|two\r\n");
  r->Write("three");
  EXPECT_EQ(r->GetOutput(), "one|two\r\nthree") << "later writes follow the text read";
  EXPECT_EQ(r->GetOutput(), "") << "GetOutput() left a fresh empty file";
  r->Write("four");
  // Clear discards "four" and leaves the response open for writing, so only "five" is on disk at
  // the end.
  r->Clear();
  r->Write("five");
  r.reset();  // destruction closes the file
  EXPECT_EQ(host::sys::readFile(path).value_or("?"), "five");

  auto again = qxResponseFile::create(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(host::sys::readFile(path).value_or("?"), "") << "opening truncates";
}

TEST_F(ResponseFileTest, NoFileAndRefusedNames) {
  auto none = qxResponseFile::create("NOFILE");
  ASSERT_TRUE(none);
  // Without a file, Write and WriteLn hand their text back as the result, while FastWrite returns
  // an empty string and there is nothing for GetOutput to read.
  EXPECT_EQ(none->Write("a"), "a");
  EXPECT_EQ(none->WriteLn("b"), "b\r\n");
  EXPECT_EQ(none->FastWrite("c"), "");
  EXPECT_EQ(none->GetOutput(), "");
  EXPECT_FALSE(none->isOpen());
  ASSERT_TRUE(qxResponseFile::create("NOFILE_x")) << "a name beginning with NOFILE counts too";
  EXPECT_EQ(filesIn(tmp_.path()).size(), 0u);
  auto lower = qxResponseFile::create(tmp_ / "nofile");
  ASSERT_TRUE(lower) << "the test is case-sensitive";
  // The empty result shows that a real file is open, since without one Write would return "x".
  EXPECT_EQ(lower->Write("x"), "");

  std::vector<std::string> messages;
  host::setStatusMessageSink([&](std::string_view text, int seconds) {
    messages.push_back(std::string(text) + "/" + std::to_string(seconds));
  });
  EXPECT_FALSE(qxResponseFile::create(""));
  // The sink refers to the local messages vector, so it is taken down before the ASSERT below,
  // which could leave the test early.
  host::setStatusMessageSink({});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "qxHTML Class Error: No Filename specified.../5");

  EXPECT_FALSE(qxResponseFile::create(tmp_ / "no/such/dir/out.htm"));
  // Called only for its side effect of registering the response classes, so that createObject can
  // find the class by name; the response itself is dropped.
  response_test::scratch();
  std::vector<host::Value> args = {host::Value(tmp_ / "no/such/out.htm")};
  host::Error err;
  EXPECT_FALSE(host::createObject("qxResponseFile", args, &err));
  EXPECT_TRUE(err.failed());
}

TEST_F(ResponseFileTest, OpenFileAndReset) {
  auto r = qxResponseFile::create(tmp_ / "a.htm");
  ASSERT_TRUE(r);
  r->Write("in a");
  EXPECT_FALSE(r->OpenFile(tmp_ / "missing/b.htm"));
  EXPECT_FALSE(r->isOpen()) << "the previous file is closed by then";
  EXPECT_EQ(host::sys::readFile(tmp_ / "a.htm").value_or("?"), "in a");
  // Reset must undo this no-output mode as well as change the file, otherwise "in c" would not
  // arrive.
  r->NoOutput();
  r->Reset(tmp_ / "c.htm");
  r->Write("in c");
  EXPECT_EQ(r->GetOutput(), "in c");
  EXPECT_EQ(r->cFileName, tmp_ / "c.htm");
}

TEST(ResponseStringNoBuffer, KeepsEverything) {
  auto r = response_test::scratch();
  r->Write("a");
  EXPECT_EQ(r->GetOutput(), "a");
  r->Write("b");
  EXPECT_EQ(r->GetOutput(), "ab");
  EXPECT_EQ(r->GetOutputNoClear(), "ab");
  // No-output mode stops Write but not FastWrite, hence "c" is kept and "dropped" is not.
  r->NoOutput();
  r->FastWrite("c");
  r->Write("dropped");
  EXPECT_EQ(r->GetOutput(true), "abc");
  r->Rewind();
  EXPECT_EQ(r->GetOutput(), "");
}

TEST_F(ResponseStringTest, MovesToATemporaryFileAtTheLimit) {
  auto r = host::make<qxResponseString>();
  EXPECT_EQ(r->nBufferSize, 2500);
  // The limit is compared with what the buffer already holds, not with what it would hold after
  // the write. The first call finds 0 characters and stays in memory with 2600; the next finds
  // 2600, which is over 2500, and moves to the file.
  const std::string big(2600, 'a');
  r->Write(big);
  EXPECT_FALSE(r->movedToFile()) << "the buffer was below the limit before the call";
  EXPECT_EQ(r->cOutput.size(), 2600u);
  EXPECT_TRUE(filesIn(tmp_.path()).empty());

  r->Write("b");
  ASSERT_TRUE(r->movedToFile());
  auto names = filesIn(tmp_.path());
  ASSERT_EQ(names.size(), 1u);
  const std::string& name = names[0];
  // An underscore, nine further characters and ".tmp" make 14.
  EXPECT_EQ(name.size(), 14u) << name;
  EXPECT_EQ(name[0], '_');
  EXPECT_TRUE(name.ends_with(".tmp"));
  EXPECT_EQ(r->temporaryFileName(), tmp_ / name);

  r->WriteLn("c");
  EXPECT_EQ(r->GetOutput(), big + "bc\r\n");
  EXPECT_TRUE(filesIn(tmp_.path()).empty()) << "reading back deletes the file";
  EXPECT_FALSE(r->movedToFile());
  // Reading back from the file started the buffer afresh, so "d" stands alone. The second read
  // finds no file behind it and leaves the text in place, which is why "e" then gives "de".
  r->Write("d");
  EXPECT_EQ(r->GetOutput(), "d") << "only what was written since";
  r->Write("e");
  EXPECT_EQ(r->GetOutput(), "de") << "in memory the text stays";
}

TEST_F(ResponseStringTest, NoClearClearAndDestruction) {
  auto r = host::make<qxResponseString>();
  // A limit this small makes a file appear on the second write: five characters stay in memory,
  // and the sixth finds 5 in the buffer and moves them.
  r->nBufferSize = 4;
  r->Write("12345");
  r->NoOutput();
  r->FastWrite("6");  // moves to the file while in no-output mode
  ASSERT_TRUE(r->movedToFile());
  r->Write("dropped");
  EXPECT_EQ(r->GetOutput(true), "123456");
  // Keeping the text means bringing it back into memory, after which the file is gone. Those six
  // characters are over the limit again, so the single "7" below makes a new file.
  EXPECT_EQ(r->cOutput, "123456");
  r->FastWrite("7");
  ASSERT_TRUE(r->movedToFile());
  EXPECT_EQ(r->GetOutputNoClear(), "1234567");
  EXPECT_EQ(r->cOutput, "1234567");
  EXPECT_TRUE(filesIn(tmp_.path()).empty());

  r->FastWrite("8");
  ASSERT_TRUE(r->movedToFile());
  r->Clear();
  EXPECT_FALSE(r->movedToFile());
  EXPECT_EQ(r->GetOutput(), "");
  EXPECT_TRUE(filesIn(tmp_.path()).empty()) << "clearing deletes the file";

  // Clear emptied the buffer, so two writes are needed again before a file exists for destruction
  // to delete.
  r->FastWrite("12345");
  r->FastWrite("6");
  ASSERT_EQ(filesIn(tmp_.path()).size(), 1u);
  r.reset();
  EXPECT_TRUE(filesIn(tmp_.path()).empty()) << "destruction deletes the file";
}

TEST_F(ResponseStringTest, StaysInMemoryWhenNoTemporaryFileCanBeMade) {
  if (::geteuid() == 0) GTEST_SKIP() << "root can write into any directory";
  const std::string locked = tmp_ / "locked";
  fs::create_directory(locked);
  // Read and search rights without write let the directory be used but no file be created in it.
  // Root ignores these bits, hence the skip above.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  ::setenv("TMPDIR", locked.c_str(), 1);
  auto r = host::make<qxResponseString>();
  r->nBufferSize = 1;
  // With a limit of 1, the second and the third write both find the buffer over it and cannot move
  // it, so the text must go on growing in memory.
  r->Write("ab");
  r->Write("cd");
  r->Write("ef");
  EXPECT_FALSE(r->movedToFile());
  EXPECT_EQ(r->GetOutput(), "abcdef") << "nothing is lost";
  fs::permissions(locked, fs::perms::owner_all);
}

}  // namespace
