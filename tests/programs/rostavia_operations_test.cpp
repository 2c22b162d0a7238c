// rostavia as an operator watches it: the metrics page read by the monitoring system's own
// checker, its counters moved by a load run by exactly the requests answered (across worker
// recycling), and the access log read by a log analyser that is not ours.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "tests/spine/child_process.h"

namespace {

struct Shell {
  int status = -1;
  std::string output;
};

Shell shell(const std::string& command) {
  Shell run;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
    run.status = pclose(p);
  }
  return run;
}

bool installed(const std::string& tool) {
  return shell("command -v " + tool + " >/dev/null").status == 0;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeAll(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The value of one sample line of a metrics page ("name{labels} value"); -1 when absent.
double sample(const std::string& page, const std::string& series) {
  size_t at = page.find("\n" + series + " ");
  if (at == std::string::npos) return -1;
  return std::stod(page.substr(at + series.size() + 2));
}

// Sets a key of the connector's section of a start directory's vx.ini (made by a first run).
void setConnectorKey(const std::string& home, const std::string& key, const std::string& value) {
  std::string ini = readAll(home + "/vx.ini");
  std::string changed =
      std::regex_replace(ini, std::regex("\n" + key + " *=[^\n]*"), "\n" + key + " = " + value);
  ASSERT_NE(changed, ini) << key << " is not in\n" << ini;
  writeAll(home + "/vx.ini", changed);
}

class RostaviaOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = spine_test::makeTempDir();
    ASSERT_EQ(shell("printf 'ops key\\n' | " + std::string(ROSTAVIA_BIN) + " passwd DEMO --home " +
                    home_ + " >/dev/null")
                  .status,
              0);
    // Workers recycled every 40 requests, so a load run outlives several of them.
    setConnectorKey(home_, "RecycleAfter", "40");
    setConnectorKey(home_, "AccessLog", "logs/access.log");
    server_ = std::make_unique<spine_test::ChildProcess>(std::vector<std::string>{
        ROSTAVIA_BIN, "serve", "--port", "0", "--workers", "2", "--home", home_});
    port_ = spine_test::portFromLine(server_->readLine(30000));
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    server_.reset();
    spine_test::removeTree(home_);
  }
  std::string metrics() {
    spine_test::HttpReply r = spine_test::get(port_, "/metrics");
    EXPECT_EQ(r.status, 200) << r.head;
    return r.body;
  }
  std::string home_;
  std::unique_ptr<spine_test::ChildProcess> server_;
  int port_ = 0;
};

TEST_F(RostaviaOperations, MetricsPassTheCheckerAndCountALoadRunExactly) {
  if (!installed("promtool")) GTEST_SKIP() << "promtool is not installed (Debian: prometheus)";
  if (!installed("wrk")) GTEST_SKIP() << "wrk is not installed";
  const std::string before = metrics();
  writeAll(home_ + "/before.txt", before);
  Shell check = shell("promtool check metrics < " + home_ + "/before.txt");
  EXPECT_EQ(check.status, 0) << check.output << before;
  EXPECT_NE(before.find("# TYPE varnex_http_request_duration_seconds histogram"),
            std::string::npos);
  for (const char* gauge : {"varnex_servers_busy", "varnex_servers_idle", "varnex_sessions_live",
                            "varnex_request_log_backlog"})
    EXPECT_GE(sample(before, gauge), 0) << gauge << "\n" << before;
  const std::string series =
      "varnex_http_requests_total{route=\"querymembers.drav\",status=\"200\"}";
  const double listed = std::max(0.0, sample(before, series));

  // Each wrk thread has one connection and stops after its 150th answer, so wrk's count is
  // what the server answered: nothing is left in flight when it stops.
  writeAll(home_ + "/stop.lua",
           "local answers = 0\n"
           "function response() answers = answers + 1\n"
           "  if answers >= 150 then wrk.thread:stop() end end\n");
  Shell load = shell("wrk -t2 -c2 -d10s -s " + home_ +
                     "/stop.lua http://127.0.0.1:" + std::to_string(port_) + "/QueryMembers.drav");
  ASSERT_EQ(load.status, 0) << load.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(load.output, m, std::regex("([0-9]+) requests in"))) << load.output;
  const double answered = std::stod(m[1].str());
  EXPECT_EQ(answered, 300) << load.output;

  const std::string after = metrics();
  writeAll(home_ + "/after.txt", after);
  check = shell("promtool check metrics < " + home_ + "/after.txt");
  EXPECT_EQ(check.status, 0) << check.output << after;
  EXPECT_EQ(sample(after, series) - listed, answered) << after;
  // The histogram counts every answer: the load run's and the first scrape.
  EXPECT_EQ(sample(after, "varnex_http_request_duration_seconds_count") -
                sample(before, "varnex_http_request_duration_seconds_count"),
            answered + 1);
  // A worker serves on until its successor is ready, so fewer than 300 / 40 go.
  EXPECT_GE(sample(after, "varnex_worker_recycles_total"), 1) << after;
  EXPECT_EQ(sample(after, "varnex_worker_failures_total"), 0);
}

TEST_F(RostaviaOperations, TheAccessLogIsReadByALogAnalyserAndHoldsNoSecrets) {
  if (!installed("goaccess")) GTEST_SKIP() << "goaccess is not installed";
  const int pages = 7;
  for (int i = 0; i < pages; ++i)
    EXPECT_EQ(spine_test::get(port_, "/QueryMembers.drav?city=Oslo&n=" + std::to_string(i)).status,
              200);
  EXPECT_EQ(spine_test::get(port_, "/css/nothing-here.css").status, 404);
  // A log-in: in a GET address the password is masked; a post's address loses its query.
  spine_test::get(port_, "/Login.drav?txtuserid=DEMO&txtpwd=wrong-secret-get");
  spine_test::post(port_, "/Login.drav?txtpwd=wrong-secret-address",
                   "txtuserid=DEMO&txtpwd=wrong-secret-body");
  const int requests = pages + 3;
  const std::string log = home_ + "/logs/access.log";
  std::string text;
  for (int i = 0; i < 100; ++i) {  // written in batches, off the request path
    text = readAll(log);
    if (std::count(text.begin(), text.end(), '\n') >= requests) break;
    usleep(50000);
  }
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), requests) << text;
  EXPECT_EQ(text.find("wrong-secret"), std::string::npos) << text;
  EXPECT_NE(text.find("\"GET /Login.drav?txtuserid=DEMO&txtpwd=*** HTTP/1.1\" 200"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"POST /Login.drav HTTP/1.1\" 200"), std::string::npos) << text;
  struct stat st;
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  Shell report = shell("goaccess " + log + " --log-format=COMBINED --no-global-config -o " + home_ +
                       "/report.json");
  ASSERT_EQ(report.status, 0) << report.output;
  std::string json = readAll(home_ + "/report.json");
  std::smatch m_;
  EXPECT_TRUE(std::regex_search(json, m_, std::regex("\"total_requests\": *([0-9]+)"))) << json;
  EXPECT_EQ(std::stoi(m_[1].str()), requests) << json.substr(0, 800);
  EXPECT_TRUE(std::regex_search(json, m_, std::regex("\"failed_requests\": *([0-9]+)")));
  EXPECT_EQ(std::stoi(m_[1].str()), 0) << json.substr(0, 800);

  // A rotation moves the file away; the next lines go to a fresh one.
  ASSERT_EQ(::rename(log.c_str(), (log + ".1").c_str()), 0);
  EXPECT_EQ(spine_test::get(port_, "/QueryMembers.drav?after=rotation").status, 200);
  for (int i = 0; i < 100 && readAll(log).empty(); ++i) usleep(50000);
  EXPECT_NE(readAll(log).find("after=rotation"), std::string::npos);
  // SIGHUP, as logrotate's postrotate sends it, reopens the log and stops nothing.
  ASSERT_EQ(::kill(server_->pid(), SIGHUP), 0);
  EXPECT_EQ(spine_test::get(port_, "/QueryMembers.drav?after=hangup").status, 200);
  for (int i = 0; i < 100 && readAll(log).find("after=hangup") == std::string::npos; ++i)
    usleep(50000);
  EXPECT_NE(readAll(log).find("after=hangup"), std::string::npos);
}

TEST(RostaviaAccessLogSetting, APathOutsideTheStartDirectoryIsRefused) {
  const std::string home = spine_test::makeTempDir();
  ASSERT_EQ(shell("printf 'ops key\\n' | " + std::string(ROSTAVIA_BIN) + " passwd DEMO --home " +
                  home + " >/dev/null")
                .status,
            0);
  for (const char* path : {"../elsewhere.log", "/var/tmp/access.log"}) {
    setConnectorKey(home, "AccessLog", path);
    Shell serve = shell(std::string(ROSTAVIA_BIN) + " serve --port 0 --home " + home);
    EXPECT_NE(serve.status, 0);
    EXPECT_NE(serve.output.find("AccessLog must name a file inside the start directory"),
              std::string::npos)
        << serve.output;
  }
  spine_test::removeTree(home);
}

}  // namespace
