// `varnex exec` runs a batch job with every framework class loaded: a table rendered through the
// renderer into a string response, a session kept in its table.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "host/sys/test_dir.h"

namespace {

// Runs the tool inside dir, so job files can be named without a path. The result is the tool's
// exit code, or -1 when it could not be started or was ended by a signal; output holds both of its
// streams.
int runTool(const std::string& dir, const std::string& args, std::string& output) {
  std::string cmd = "cd '" + dir + "' && " + std::string(VARNEX_TOOL) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  output.clear();
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The table and the session text are both written to oResponse, and the last line prints what it
// has gathered, which is how they reach the tool's output.
constexpr const char* kJob = R"(* A batch job of the framework's classes.
CREATE TABLE people (name C(10), age N(3))
INSERT INTO people VALUES ("Ada", 36)
INSERT INTO people VALUES ("Bob", 41)
oResponse = CREATEOBJECT("qxResponseStringNoBuffer")
oShow = CREATEOBJECT("qxShowCursor", oResponse)
SELECT people
oShow.ShowCursor()
oSession = CREATEOBJECT("qxSession")
oSession.cDataPath = tcDir
oSession.NewSession()
oSession.SetSessionVar("job", "done")
oSession.Save()
oResponse.Write("session " + oSession.GetSessionVar("job"))
? oResponse.GetOutput()
)";

TEST(VarnexExec, RunsABatchJobOfFrameworkClasses) {
  host::sys::TestDir dir;
  // The parameter line has to come before the job's other statements. It receives the directory
  // given on the command line, whose trailing slash is passed on in cDataPath.
  std::string job = "LPARAMETERS tcDir\n" + std::string(kJob);
  ASSERT_TRUE(host::sys::writeFile(dir.path() + "/job.hsc", job));
  std::string out;
  ASSERT_EQ(runTool(dir.path(), "exec job.hsc '" + dir.path() + "/'", out), 0) << out;
  // Name and age must be neighbouring cells of one row, with the number aligned right and not
  // padded to its width of 3.
  EXPECT_NE(out.find("<TD>Ada</TD><TD ALIGN=RIGHT>36</TD>"), std::string::npos) << out;
  EXPECT_NE(out.find("<TD>Bob</TD><TD ALIGN=RIGHT>41</TD>"), std::string::npos) << out;
  EXPECT_NE(out.find("session done"), std::string::npos) << out;
  // The text above shows only that the session object holds the variable; the file shows that a
  // table was made in the directory passed in.
  EXPECT_TRUE(host::sys::fileExists(dir.path() + "/qxSession.db")) << out;
}

TEST(VarnexExec, AnUnknownClassIsAnErrorWithItsLine) {
  host::sys::TestDir dir;
  ASSERT_TRUE(
      host::sys::writeFile(dir.path() + "/bad.hsc", "x = 1\no = CREATEOBJECT(\"qxNoSuch\")\n"));
  std::string out;
  EXPECT_EQ(runTool(dir.path(), "exec bad.hsc", out), 1);
  // The failing CREATEOBJECT stands on the second line of the job, after a valid first one.
  EXPECT_NE(out.find("line 2"), std::string::npos) << out;
}

}  // namespace
