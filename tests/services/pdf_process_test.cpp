// qxPDF in several processes at once: the PDF semaphore lets one print at a time, a waiting
// process gets it when the holder lets go, and a process that dies lets go too.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/class_table.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "host/sys/system.h"
#include "host/sys/test_dir.h"
#include "services/pdf_classes.h"
#include "services/pdf_test_support.h"

// Runs the PDF worker program as child processes and checks from outside how they share the PDF
// semaphore. The fixture makes a table of 500 members and points TMPDIR at a directory of its own,
// which the children inherit through environ, so they and this process meet at the same semaphore.
// After that a test learns about a child from its log file, its exit status and the PDF it leaves.
// A child has to be seen in its log before a test relies on its holding the semaphore, and has to
// be reaped before its results are read.
extern char** environ;

namespace {

using host::Value;

// The argv pointers borrow the strings of args, which must live until posix_spawn returns. Gives
// -1 when the process could not be started.
pid_t spawnWorker(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(PDF_WORKER)};
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, PDF_WORKER, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Blocks until the child ends and reaps it. A child ended by a signal gives -1, which no exit code
// can equal, while a worker that could not open its table gives its own 3.
int waitExit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that does not exist yet counts as text not yet there. Only the sleeps are counted, so
// 10000 ms means up to 500 reads and can last somewhat longer.
bool waitForText(const std::string& file, const std::string& text, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    auto content = host::sys::readFile(file);
    if (content && content->find(text) != std::string::npos) return true;
    host::sys::sleepMilliseconds(20);
  }
  return false;
}

// One line of a print worker's log, such as "begin 4711 1700000000000". The time is wall clock, so
// entries of different processes can be compared.
struct LogEntry {
  std::string what;
  int pid = 0;
  long long ms = 0;
};

// Reading stops at the first line that does not parse, and a missing file gives an empty list.
std::vector<LogEntry> readLog(const std::string& file) {
  std::vector<LogEntry> out;
  std::istringstream in(host::sys::readFile(file).value_or(""));
  LogEntry e;
  while (in >> e.what >> e.pid >> e.ms) out.push_back(e);
  return out;
}

class PdfProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services::registerPdfClasses();
    ::setenv("TMPDIR", temp_.path().c_str(), 1);
    rt_.settings().deleted = true;
    host::Error err;
    ASSERT_TRUE(services::testing::createMemberTable(rt_, dir_ / "members", 500, err))
        << err.message;
    host::data::dataSession(rt_).closeAll();  // the workers open it shared
    host::sys::writeFile(dir_ / "pdfwriter.ini", "[Acrobat PDFWriter]\n");
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  host::sys::TestDir dir_, temp_;
  host::Runtime rt_;
  // Declared after rt_, because members are built in order and the scope needs a living runtime.
  host::RuntimeScope scope_{rt_};
};

TEST_F(PdfProcessTest, TwoProcessesPrintOneAfterTheOther) {
  std::string log = dir_ / "print.log";
  std::vector<pid_t> workers;
  for (const char* batch : {"A", "B"}) {
    std::string def = dir_ / (std::string("batch") + batch + ".xml");
    host::sys::writeFile(def,
                         services::testing::memberListDefinition(std::string("Batch ") + batch));
    workers.push_back(
        spawnWorker({"print", dir_ / "members", def, dir_ / (std::string("batch") + batch + ".pdf"),
                     dir_ / "pdfwriter.ini", log}));
    ASSERT_GT(workers.back(), 0);
  }
  // Both workers are already running here. Waiting inside the loop above would have run them one
  // after the other and proved nothing.
  for (pid_t w : workers) EXPECT_EQ(waitExit(w), 0);

  // Each document was written whole before the other began: both go through the one file the
  // PDF writer's INI names, so overlapping prints would have mixed them up.
  std::vector<LogEntry> entries = readLog(log);
  ASSERT_EQ(entries.size(), 4u) << host::sys::readFile(log).value_or("");
  EXPECT_EQ(entries[0].what, "begin");
  EXPECT_EQ(entries[1].what, "end");
  EXPECT_EQ(entries[0].pid, entries[1].pid);
  EXPECT_EQ(entries[2].what, "begin");
  EXPECT_EQ(entries[3].what, "end");
  EXPECT_EQ(entries[2].pid, entries[3].pid);
  EXPECT_NE(entries[0].pid, entries[2].pid);
  // Equal times are allowed, since one worker can end and the next begin within the same
  // millisecond.
  EXPECT_LE(entries[1].ms, entries[2].ms);

  for (const char* batch : {"A", "B"}) {
    SCOPED_TRACE(batch);
    std::string pdf = dir_ / (std::string("batch") + batch + ".pdf");
    services::testing::expectMemberList(pdf, 500);
    std::string text = services::testing::pdfText(pdf);
    EXPECT_NE(text.find(std::string("Batch ") + batch), std::string::npos);
    EXPECT_EQ(text.find(std::string("Batch ") + (*batch == 'A' ? "B" : "A")), std::string::npos);
  }
}

TEST_F(PdfProcessTest, AWaitingProcessGetsTheSemaphoreWhenTheHolderLetsGo) {
  host::Error err;
  ASSERT_GT(host::data::dataSession(rt_).use(dir_ / "members", {}, "members", err), 0)
      << err.message;
  host::sys::writeFile(dir_ / "members.xml", services::testing::memberListDefinition());
  std::vector<Value> init{Value(dir_ / "pdfwriter.ini")};
  auto pdf = host::createObject("qxPDF", init);
  ASSERT_TRUE(pdf);
  std::vector<Value> args{Value(dir_ / "members.xml"), Value(dir_ / "out.pdf"), Value("NEXT 20")};
  Value result;

  // A holder that keeps the semaphore for 1.5 s: a short time-out gives up, a long one waits.
  std::string log = dir_ / "hold.log";
  pid_t holder = spawnWorker({"hold", "1500", log});
  // Without this wait the print below could take the semaphore before the holder does.
  ASSERT_TRUE(waitForText(log, "locked", 10000));
  pdf->setProperty("nTimeout", Value(0.3, 1));
  pdf->callMethod("PrintReport", args, result);
  EXPECT_FALSE(result.logical());
  EXPECT_FALSE(host::sys::fileExists(dir_ / "out.pdf"));
  pdf->setProperty("nTimeout", Value(20));
  auto start = std::chrono::steady_clock::now();
  pdf->callMethod("PrintReport", args, result);
  EXPECT_TRUE(result.logical());
  // Of the 1500 ms hold about 1200 are left after the 0.3 s attempt, so 500 shows real waiting and
  // leaves room for slow starts.
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(waitExit(holder), 0);
  services::testing::expectMemberList(dir_ / "out.pdf", 20);

  // A holder that is killed lets go at once.
  std::string log2 = dir_ / "hold2.log";
  holder = spawnWorker({"hold", "60000", log2});
  ASSERT_TRUE(waitForText(log2, "locked", 10000));
  ::kill(holder, SIGKILL);
  // The result is -1 here and of no interest; the call makes sure the holder is gone before the
  // next print.
  waitExit(holder);
  // One second against a hold of 60 means that success can only come from the holder's death.
  pdf->setProperty("nTimeout", Value(1));
  pdf->callMethod("PrintReport", args, result);
  EXPECT_TRUE(result.logical());
}

}  // namespace
