// The request cycle's hot path: ProcessHit of a minimal page in automation mode (message
// parsing, routing to a process class, the reply), and the request object's parsing alone.
#include <benchmark/benchmark.h>

#include "connector/reply.h"
#include "connector/request_body.h"
#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/sys/test_dir.h"
#include "http/request.h"
#include "http/request_message.h"
#include "server/server.h"

namespace {

class qxProcess : public host::Custom {
  HOST_CLASS(qxProcess, host::Custom)
 public:
  host::Ref<server::qxServer> oServer;
  bool Init(host::Ref<server::qxServer> s) { return oServer = s, true; }
  virtual void Process() {}
};
HOST_DEFINE_CLASS(qxProcess, "qxProcess")
void qxProcess::describe(host::ClassBuilder<qxProcess>& c) {
  c.method("Init", &qxProcess::Init).method("Process", &qxProcess::Process);
}

// The minimal page: a fixed reply, as the smallest handler would write it.
class HelloProcess : public qxProcess {
  HOST_CLASS(HelloProcess, qxProcess)
 public:
  void Process() override {
    oServer->deliverOutput(
        "HTTP/1.1 200 OK\r\nContent-type: text/html\r\n\r\n<html><body>Hello</body></html>");
  }
};
HOST_DEFINE_CLASS(HelloProcess, "HelloProcess")
void HelloProcess::describe(host::ClassBuilder<HelloProcess>& c) {
  c.method("Process", &HelloProcess::Process);
}

// The variables the connector collects for a browser's GET.
std::vector<http::ServerVariable> typicalVariables(const std::string& query) {
  return {
      {"QUERY_STRING", query},
      {"REQUEST_METHOD", "GET"},
      {"SCRIPT_NAME", "/hello.drav"},
      {"PATH_INFO", "/hello.drav"},
      {"PHYSICAL_PATH", "/srv/rostavia/wwwroot/hello.drav"},
      {"PATH_TRANSLATED", "/srv/rostavia/wwwroot/hello.drav"},
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"SERVER_SOFTWARE", "Varnex connector 0.1"},
      {"SERVER_NAME", "127.0.0.1"},
      {"SERVER_PORT", "8080"},
      {"REMOTE_ADDR", "127.0.0.1"},
      {"REMOTE_PORT", "50123"},
      {"REMOTE_USER", ""},
      {"CONTENT_TYPE", ""},
      {"HTTP_HOST", "127.0.0.1:8080"},
      {"HTTP_USER_AGENT", "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0"},
      {"HTTP_ACCEPT", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
      {"HTTP_COOKIE", "QXSESSIONID=_a1b2c3d4e"},
      {"ALL_HTTP",
       "HTTP_HOST:127.0.0.1:8080\nHTTP_USER_AGENT:Mozilla/5.0\nHTTP_COOKIE:QXSESSIONID=_a1b2c3d4e"},
      {"Executable Path", "/usr/bin/rostavia"},
      {"vxConfig", "/srv/rostavia/vx.ini"},
      {"DLLVersion", "Varnex connector 0.1"}};
}

// A message as the connector builds it for a browser's GET.
std::string typicalMessage(const std::string& query) {
  return http::buildMessage(typicalVariables(query), {}, false);
}

struct MinimalServer {
  host::Runtime runtime;
  host::RuntimeScope scope{runtime};
  host::sys::TestDir home;  // the server's settings and request log, not in the current folder
  host::Ref<server::qxServer> server;
  MinimalServer() {
    host::ClassTable::global().add<qxProcess>();
    host::ClassTable::global().add<HelloProcess>();
    server::registerServerClasses();
    server = host::make<server::qxServer>();
    server->lComObject = true;
    server->lShowServerForm = false;
    server->setStartPath(home.path());
    if (!server->Init()) server.reset();
  }
  ~MinimalServer() { runtime.release("goVXServer"); }
};

// Threads mode as the connector runs it: the request collected and handed to the server, the
// reply taken apart for the HTTP layer. As text: the message built, ProcessHit, the reply text
// parsed; as a value: the request value, ProcessRequest.
void BM_ThreadsRequestAsText(benchmark::State& state) {
  MinimalServer m;
  if (!m.server) return state.SkipWithError("Init failed");
  const auto vars = typicalVariables("HelloProcess~Show~12");
  for (auto _ : state) {
    http::MessageBuilder b(2048);
    for (const auto& [n, v] : vars) b.add(n, v);
    std::string message = std::move(b).finish({}, false);
    benchmark::DoNotOptimize(connector::parseReply(m.server->ProcessHit(message)));
  }
}
BENCHMARK(BM_ThreadsRequestAsText);

void BM_ThreadsRequestAsValue(benchmark::State& state) {
  MinimalServer m;
  if (!m.server) return state.SkipWithError("Init failed");
  const auto vars = typicalVariables("HelloProcess~Show~12");
  for (auto _ : state) {
    http::Request request;
    request.variables.reserve(48);
    for (const auto& [n, v] : vars) request.add(n, v);
    benchmark::DoNotOptimize(m.server->ProcessRequest(std::move(request)));
  }
}
BENCHMARK(BM_ThreadsRequestAsValue);

void BM_ProcessHitMinimalPage(benchmark::State& state) {
  host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  host::ClassTable::global().add<qxProcess>();
  host::ClassTable::global().add<HelloProcess>();
  server::registerServerClasses();
  host::sys::TestDir home;  // the server's settings and request log, not in the current folder
  auto s = host::make<server::qxServer>();
  s->lComObject = true;
  s->lShowServerForm = false;
  s->setStartPath(home.path());
  if (!s->Init()) return state.SkipWithError("Init failed");
  const std::string message = typicalMessage("HelloProcess~Show~12");
  for (auto _ : state) {
    std::string m = message;
    std::string reply = s->ProcessHit(m);
    benchmark::DoNotOptimize(reply);
  }
  runtime.release("goVXServer");
}
BENCHMARK(BM_ProcessHitMinimalPage);

void BM_InitializeRequest(benchmark::State& state) {
  const std::string message = typicalMessage("HelloProcess~Show~12");
  http::qxRequest r;
  for (auto _ : state) {
    r.InitializeRequest(message, "/tmp/");
    benchmark::DoNotOptimize(r.QueryString(host::Value(2)));
  }
}
BENCHMARK(BM_InitializeRequest);

void BM_BuildMessage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(typicalMessage("HelloProcess~Show~12"));
}
BENCHMARK(BM_BuildMessage);

void BM_ParseReply(benchmark::State& state) {
  const std::string reply =
      "HTTP/1.1 200 OK\r\nContent-type: text/html\r\nSet-Cookie: a=1\r\n\r\n" +
      std::string(2000, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(connector::parseReply(reply));
}
BENCHMARK(BM_ParseReply);

// What the front's body handling costs a request: none (a GET), a small form in memory, and a
// body past the threshold in a temporary file (arg: bytes).
void BM_RequestBody(benchmark::State& state) {
  host::sys::TestDir dir;
  connector::BodyBudget budget(64 << 20, size_t(1) << 31);
  const std::string data(size_t(state.range(0)), 'x');
  for (auto _ : state) {
    connector::RequestBody body;
    body.begin(budget, 64 * 1024, dir.path(), data.size(), true);
    if (!data.empty()) body.append(data);
    benchmark::DoNotOptimize(body.size());
  }
}
BENCHMARK(BM_RequestBody)->Arg(0)->Arg(200)->Arg(256 * 1024);

}  // namespace

BENCHMARK_MAIN();
