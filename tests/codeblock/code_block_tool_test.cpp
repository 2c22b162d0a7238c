// `varnex codeblock` as a real child process: the ";" form, code failing with the error message,
// and the file form with a wildcard pattern answered on standard input.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"

namespace {

// Starts the built tool with fork and execv and checks its exit status, standard output and
// standard error. A test writes any program files into a TestDir of its own, then calls runTool,
// which waits for the child to end and returns an Outcome. Plain files in that directory serve as
// the child's three streams, and the directory is also its working directory, so relative patterns
// such as *.hsc are matched there.
struct Outcome {
  // Stays -1 when the fork or the wait fails or a signal ends the child, which no real exit status
  // (0 to 255) can equal.
  int status = -1;
  std::string out, err;
};

// Runs varnex with the arguments in dir, feeding input on standard input.
Outcome runTool(const host::sys::TestDir& dir, std::vector<std::string> args,
                const std::string& input) {
  std::string in = dir.path() + "/stdin.txt", out = dir.path() + "/stdout.txt",
              err = dir.path() + "/stderr.txt";
  // The temporary stream is destroyed at the end of this statement, so the input is flushed and
  // closed before the child opens it.
  std::ofstream(in, std::ios::binary) << input;
  args.insert(args.begin(), VARNEX_TOOL);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not change from here until execv;
  // that is why the tool's path was inserted first.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    dup2(open(in.c_str(), O_RDONLY), 0);
    // O_TRUNC matters when one test runs the tool several times in the same directory: each run
    // starts with empty output.
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome o;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    o.status = WEXITSTATUS(status);
  o.out = host::sys::readFile(out).value_or("");
  o.err = host::sys::readFile(err).value_or("");
  return o;
}

TEST(CodeBlockTool, SemicolonFormReturnsTheResult) {
  host::sys::TestDir dir;
  Outcome o = runTool(dir, {"codeblock", ";x = 2;RETURN x*3"}, "");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "6\n");
}

TEST(CodeBlockTool, AFailingBlockShowsTheErrorMessage) {
  host::sys::TestDir dir;
  // The IF is never closed, and the message expected below names the IF line, not the last line of
  // the block.
  Outcome o = runTool(dir, {"codeblock", ";x = 1;IF x = 1;y = 2"}, "");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "CAUTION: Error 1089 occurred with message Code error: missing ENDIF., while "
            "processing line IF x = 1.\n");
}

TEST(CodeBlockTool, PatternAsksWhichFileWhenSeveralMatch) {
  host::sys::TestDir dir;
  std::ofstream(dir.path() + "/one.hsc", std::ios::binary) << "RETURN 'first'\r\n";
  std::ofstream(dir.path() + "/two.hsc", std::ios::binary) << "? 'running two'\r\nRETURN 2\r\n";
  // The answer 2 picks the second entry. The list goes to standard error, so standard output holds
  // just what two.hsc printed and its returned 2.
  Outcome o = runTool(dir, {"codeblock", "*.hsc"}, "2\n");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("1  one.hsc"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("2  two.hsc"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "running two\n2\n");

  // An answer that names no listed file chooses none.
  o = runTool(dir, {"codeblock", "*.hsc"}, "7\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("No file was chosen."), std::string::npos) << o.err;

  // One match runs without asking.
  o = runTool(dir, {"codeblock", "-f", "o*.hsc"}, "");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "first\n");
}

TEST(CodeBlockTool, WithoutCodeTheEditorRunsStandardInput) {
  host::sys::TestDir dir;
  Outcome o = runTool(dir, {"codeblock"}, "n = 20\nRETURN n + 1\n");
  EXPECT_EQ(o.status, 0) << o.err;
  // 20 + 1 is numeric, hence type N. The elapsed time differs between runs, so only its label is
  // looked for.
  EXPECT_NE(o.err.find("Code block executed successfully! RETURN value was: TYPE \"N\""),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("Time (sec): "), std::string::npos) << o.err;
}

}  // namespace
