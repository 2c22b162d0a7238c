/*
 * Checks that lines logged by several threads at once are never mixed. Standard error is pointed
 * at a temporary file, eight threads log 200 long lines each, and one line without a source
 * follows. Once the real standard error is back, the file is read and each line is checked for its
 * separator and its full payload.
 */
#include "host/sys/diagnostics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"

namespace {

// Lines logged from several threads at once arrive whole, each with its source.
TEST(Diagnostics, LinesFromManyThreadsStayWhole) {
  host::sys::TestDir dir;
  const std::string file = dir / "stderr.txt";
  // With O_APPEND the kernel places each write at the current end of the file.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  ASSERT_GE(fd, 0);
  int saved = ::dup(STDERR_FILENO);
  ASSERT_GE(::dup2(fd, STDERR_FILENO), 0);
  const std::string payload(300, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i)
        host::sys::logDiagnostic("t" + std::to_string(t), std::to_string(i) + " " + payload);
    });
  for (auto& t : threads) t.join();
  // Logged after the joins, so it must be the last line.
  host::sys::logDiagnostic("", "no source");
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(fd);

  std::istringstream lines(host::sys::readFile(file).value_or(""));
  std::string line;
  int whole = 0;
  std::string last;
  while (std::getline(lines, line)) {
    last = line;
    if (line == "no source") continue;
    size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    ASSERT_EQ(line.substr(line.size() - payload.size()), payload) << line;
    ++whole;
  }
  EXPECT_EQ(whole, 8 * 200);
  EXPECT_EQ(last, "no source");
}

}  // namespace
