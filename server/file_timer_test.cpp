// qxFileTimer: the claim of request files, what is never claimed, the intervals and the
// bounded delete retries.
#include "server/file_timer.h"
#include "server/request_log_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "host/core/runtime.h"
#include "host/sys/file_io.h"
#include "host/sys/system.h"
#include "http/request_message.h"
#include "server/server.h"

namespace server {
namespace {

namespace fs = std::filesystem;

class FileTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("file_timer_test_" + std::to_string(host::sys::processId()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    registerServerClasses();
    server_ = host::make<qxServer>();
    server_->lShowServerForm = false;
    server_->setStartPath(dir_.string());
    server_->cTempFilePath = dir_.string() + "/";
    ASSERT_TRUE(server_->Init());
    timer_ = server_->tmrFileTimer;
    ASSERT_TRUE(timer_);
  }
  void TearDown() override {
    runtime_.release("goVXServer");
    RequestLogWriter::stopAll();  // the log writer must be done with the directory first
    fs::remove_all(dir_);
  }
  void drop(const std::string& name, const std::string& content) {
    ASSERT_TRUE(host::sys::writeFile((dir_ / name).string(), content));
  }
  std::string request(const std::string& out) {
    return http::buildMessage({{"QUERY_STRING", "x"}, {"Output File", out}}, {}, false);
  }

  fs::path dir_;
  host::Runtime runtime_;
  host::RuntimeScope scope_{runtime_};
  host::Ref<qxServer> server_;
  host::Ref<qxFileTimer> timer_;
};

TEST_F(FileTimerTest, ClaimsReadsWholeAndDeletes) {
  std::string big(qxFileTimer::kBlockSize * 3 + 17, 'x');
  big[qxFileTimer::kBlockSize] = '\0';
  drop("vx_big.tmp", big);  // names match without regard to case
  EXPECT_EQ(timer_->CheckForMessageFile(), big);
  EXPECT_FALSE(fs::exists(dir_ / "vx_big.tmp"));
  EXPECT_EQ(server_->cTempMessageFile, (dir_ / "vx_big.tmp").string());
  EXPECT_EQ(server_->cTempMessageRetFile, (dir_ / "vx_big.RET").string());
}

TEST_F(FileTimerTest, NeverClaimsOtherTemplatesExtensionsOrHeldFiles) {
  drop("QX_a.TMP", "other template");
  drop("VX_a.RET", "");
  drop("VX_a.OUT", "output");
  drop("VX_a.TMP.part", "half");
  EXPECT_EQ(timer_->CheckForMessageFile(), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4);

  drop("VX_held.TMP", "content");
  int fd = ::open((dir_ / "VX_held.TMP").c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  EXPECT_EQ(timer_->CheckForMessageFile(), "");  // fails at once instead of waiting
  EXPECT_TRUE(fs::exists(dir_ / "VX_held.TMP"));
  ::close(fd);
  EXPECT_EQ(timer_->CheckForMessageFile(), "content");
}

TEST_F(FileTimerTest, TakesTheLongestWaitingRequestItCanHave) {
  // Names in every order against their ages: whatever order the directory lists them in.
  const char* names[] = {"VX_m.TMP", "VX_a.TMP", "VX_z.TMP", "VX_k.TMP"};
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 4; ++i) {
    drop(names[i], names[i]);
    fs::last_write_time(dir_ / names[i], now - std::chrono::seconds(40 - i * 10));
  }
  EXPECT_EQ(timer_->CheckForMessageFile(), "VX_m.TMP");
  // The oldest left is held by another server: the next one is taken instead of none.
  int fd = ::open((dir_ / "VX_a.TMP").c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  EXPECT_EQ(timer_->CheckForMessageFile(), "VX_z.TMP");
  ::close(fd);
  // An emptied file another server has not deleted yet is passed over too.
  drop("VX_emptied.TMP", "");
  fs::last_write_time(dir_ / "VX_emptied.TMP", now - std::chrono::seconds(100));
  EXPECT_EQ(timer_->CheckForMessageFile(), "VX_a.TMP");
  EXPECT_FALSE(fs::exists(dir_ / "VX_emptied.TMP"));
  EXPECT_EQ(timer_->CheckForMessageFile(), "VX_k.TMP");
}

TEST_F(FileTimerTest, OneRequestPerTickThenFiveMillisecondsThenTheNormalInterval) {
  drop("VX_1.TMP", request("VX_1.OUT"));
  drop("VX_2.TMP", request("VX_2.OUT"));
  EXPECT_EQ(timer_->Interval, 200);
  timer_->Timer();
  EXPECT_EQ(timer_->Interval, 5);
  EXPECT_TRUE(timer_->Enabled);
  int left = int(fs::exists(dir_ / "VX_1.TMP")) + int(fs::exists(dir_ / "VX_2.TMP"));
  EXPECT_EQ(left, 1);
  timer_->Timer();
  EXPECT_EQ(timer_->Interval, 5);
  EXPECT_TRUE(fs::exists(dir_ / "VX_1.RET") && fs::exists(dir_ / "VX_2.RET"));
  EXPECT_TRUE(fs::exists(dir_ / "VX_1.OUT") && fs::exists(dir_ / "VX_2.OUT"));
  server_->nTimerInterval = 300;  // takes effect at the first empty poll
  timer_->Timer();
  EXPECT_EQ(timer_->Interval, 300);
}

TEST_F(FileTimerTest, EmptyFileServesNothingAndIsDeleted) {
  drop("VX_empty.TMP", "");
  timer_->Timer();
  EXPECT_FALSE(fs::exists(dir_ / "VX_empty.TMP"));
  EXPECT_FALSE(fs::exists(dir_ / "VX_empty.RET"));
}

TEST_F(FileTimerTest, AccessDeniedDeletionIsRetriedAtMostTenTimes) {
  struct Case {
    int error;
    int attempts;
  };
  for (Case c : {Case{EACCES, 11}, Case{ENOENT, 1}, Case{0, 1}}) {
    drop("VX_d.TMP", "x");
    timer_->setUnlinker([&](const std::string& path) {
      if (c.error == 0) ::unlink(path.c_str());
      return c.error;
    });
    EXPECT_EQ(timer_->CheckForMessageFile(), "x");
    EXPECT_EQ(timer_->lastDeleteAttempts(), c.attempts) << c.error;
    // A file left behind is already empty: whoever claims it next serves nothing.
    if (c.error != 0) {
      EXPECT_EQ(fs::file_size(dir_ / "VX_d.TMP"), 0u);
      timer_->setUnlinker({});
      EXPECT_EQ(timer_->CheckForMessageFile(), "");
      EXPECT_FALSE(fs::exists(dir_ / "VX_d.TMP"));
    }
  }
}

}  // namespace
}  // namespace server
