// RostaviaApp's member list in process: ProcessHit of the QueryMembers.drav POST that
// bench/app_wrk.sh sends (session check and save, query, table page, request-log record), over
// 64 logged-in sessions of a 1,000-member start directory, beside the minimal page of the same
// server. The harness to profile one worker's CPU per list request with perf or callgrind.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app/member_data.h"
#include "app/rostavia_app_server.h"
#include "app/start_directory.h"
#include "host/core/runtime.h"
#include "host/sys/system.h"
#include "host/sys/test_dir.h"
#include "hosting/loader.h"
#include "http/request_message.h"

namespace {

constexpr int kMembers = 1000;
constexpr int kSessions = 64;
constexpr const char* kPassword = "bench-password";
constexpr const char* kListBody = "m_lname=S&cboOutput=HTML";

struct Site {
  host::sys::TestDir dir;
  host::Runtime rt;
  host::RuntimeScope scope{rt};
  host::Ref<app::RostaviaAppServer> server;
  std::string home;
  std::vector<std::string> cookies;
  std::vector<std::string> listBodies;  // the search with each session's form token
  size_t next = 0;

  Site() {
    host::sys::keepFreedHeap();  // as the rostavia program does
    varnex::loadComponents();
    app::registerApplicationClasses();
    ::setenv("VARNEX_REGISTRY", (dir.path() + "/registry.ini").c_str(), 1);
    std::string error;
    auto start = app::prepareStartDirectory(dir.path() + "/home", &error, kMembers);
    if (!start) return;
    home = start->path;
    if (!app::copyMissingResources(home, &error, APP_BENCH_RESOURCES)) return;
    {
      auto member = host::make<app::DRAV_Member>();
      member->cDataPath = home + "data/";
      if (!member->CreateTable() || !member->SetPassword("DEMO", kPassword)) return;
    }
    server = host::make<app::RostaviaAppServer>();
    server->lComObject = true;
    server->setStartPath(home);
    if (!server->Init()) return;
    // The log-in's reply sends the session's id and the list's form token.
    static const std::regex id("DRAV=([A-Za-z0-9]+)");
    static const std::regex token("name=\"vxFormToken\" value=\"([A-Za-z0-9]+)\"");
    for (int i = 0; i < kSessions; ++i) {
      std::smatch m, t;
      std::string page =
          hit("QueryMembers.drav", "", "POST", std::string("txtuserid=DEMO&txtpwd=") + kPassword);
      if (!std::regex_search(page, m, id) || !std::regex_search(page, t, token)) return;
      cookies.push_back("DRAV=" + m[1].str());
      listBodies.push_back(std::string(kListBody) + "&vxFormToken=" + t[1].str());
    }
  }
  std::string hit(const std::string& file, const std::string& cookie, const std::string& method,
                  const std::string& body) {
    std::string message = http::buildMessage({{"QUERY_STRING", ""},
                                              {"REQUEST_METHOD", method},
                                              {"SCRIPT_NAME", "/" + file},
                                              {"PHYSICAL_PATH", home + "wwwroot/" + file},
                                              {"SERVER_NAME", "127.0.0.1"},
                                              {"REMOTE_ADDR", "127.0.0.1"},
                                              {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                                              {"HTTP_COOKIE", cookie}},
                                             body, method == "POST");
    return server->ProcessHit(message);
  }
  std::string list() {
    const size_t n = next++ % cookies.size();
    return hit("QueryMembers.drav", cookies[n], "POST", listBodies[n]);
  }
};

Site& site() {
  static auto* s = new Site();  // outlives every benchmark; the process ends with it
  return *s;
}

void BM_MemberList64Sessions(benchmark::State& state) {
  Site& s = site();
  if (s.cookies.size() != size_t(kSessions) || s.list().find(">Edit</a>") == std::string::npos) {
    state.SkipWithError("the log-in or the member list failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(s.list());
}
BENCHMARK(BM_MemberList64Sessions)->Unit(benchmark::kMicrosecond);

void BM_MinimalPageSameServer(benchmark::State& state) {
  Site& s = site();
  if (!s.server) {
    state.SkipWithError("the server did not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(s.hit("hello.xyz", "", "GET", ""));
}
BENCHMARK(BM_MinimalPageSameServer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
