// A script page's request in process: the whole script-map request (ProcessHit in automation
// mode: session validation and save, the page run, the reply) in script modes 3 and 2, the page
// run alone (ExpandScript into an in-memory response), and the minimal page of the same server
// as the comparison side.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "host/core/runtime.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"
#include "hosting/loader.h"
#include "http/request_message.h"
#include "http/response_string_no_buffer.h"
#include "process/script_maps.h"
#include "script/host_script.h"
#include "server/server.h"

namespace {

const char* kPage =
    "<html><head><title>Script page</title></head><body>\r\n"
    "<h1>Rows for <%= request.GetServerName() %></h1>\r\n"
    "<% FOR lnRow = 1 TO 10 %>\r\n"
    "<p>Row <%= lnRow %> of 10, session <%= session.cSessionId %></p>\r\n"
    "<% ENDFOR %>\r\n"
    "</body></html>\r\n";

// One server in automation mode over a start directory with the page, compiled for mode 2.
struct Site {
  host::sys::TestDir dir;
  host::Runtime rt;
  host::RuntimeScope scope{rt};
  host::Ref<server::qxServer> server;
  std::string page, cookie;

  Site() {
    varnex::loadComponents();
    process::registerScriptMaps();
    std::filesystem::create_directory(dir.path() + "/tmp");
    setenv("TMPDIR", (dir.path() + "/tmp").c_str(), 1);
    page = dir.path() + "/bench.vxs";
    host::sys::writeFile(page, kPage);
    server = host::make<server::qxServer>();
    server->lComObject = true;
    server->lShowServerForm = false;
    server->lLogToFile = false;
    server->setStartPath(dir.path());
    server->cTempFilePath = dir.path() + "/";
    server->Init();
    auto script = host::make<qxHostScript>();
    script->cFileName = page;
    script->ConvertPage();
    script->CompilePage();
    // A returning visitor: one live session, its cookie on every request.
    std::smatch m;
    std::string first = hit(page, 3);
    static const std::regex id("QXSESSIONID=([A-Za-z0-9]+)");
    if (std::regex_search(first, m, id)) cookie = "QXSESSIONID=" + m[1].str();
  }
  std::string hit(const std::string& path, int mode) {
    server->nScriptMode = mode;
    std::string message = http::buildMessage({{"QUERY_STRING", ""},
                                              {"PHYSICAL_PATH", path},
                                              {"SERVER_NAME", "127.0.0.1"},
                                              {"HTTP_COOKIE", cookie},
                                              {"REQUEST_METHOD", "GET"}},
                                             "", true);
    return server->ProcessHit(message);
  }
};

Site& site() {
  static auto* s = new Site();  // outlives every benchmark; the process ends with it
  return *s;
}

void BM_ScriptMapRequest(benchmark::State& state) {
  Site& s = site();
  int mode = int(state.range(0));
  if (s.hit(s.page, mode).find("Row 10 of 10") == std::string::npos) {
    state.SkipWithError("the page did not run");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(s.hit(s.page, mode));
}
BENCHMARK(BM_ScriptMapRequest)->Arg(3)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_MinimalPageSameServer(benchmark::State& state) {
  Site& s = site();
  std::string path = s.dir.path() + "/hello.xyz";
  for (auto _ : state) benchmark::DoNotOptimize(s.hit(path, 3));
}
BENCHMARK(BM_MinimalPageSameServer)->Unit(benchmark::kMicrosecond);

// The page alone: no request cycle, no session (session is a plain object here).
void BM_PageRunOnly(benchmark::State& state) {
  Site& s = site();
  int mode = int(state.range(0));
  host::PrivateFrame frame("bench");
  frame.declare("request", host::Value(host::Ref<host::Object>(s.server->oRequest)));
  auto session = host::make<host::Empty>();
  session->addProperty("cSessionId", host::Value("abcdefghi"));
  frame.declare("session", host::Value(host::Ref<host::Object>(session)));
  for (auto _ : state) {
    auto response = host::make<qxResponseStringNoBuffer>();
    response->ExpandScript(s.page, host::Value(mode), host::Value("none"));
    benchmark::DoNotOptimize(response->cOutput);
  }
}
BENCHMARK(BM_PageRunOnly)->Arg(3)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
