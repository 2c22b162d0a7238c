// A program that holds the server itself and serves one page through the embedding interfaces:
// no connector, no message file, no HTTP. It hands the server a page (its request, its
// response, the context of its transaction) and prints the reply the page made.
//
//   hello_embed [START_DIR] [NAME]
//
// The same page is asked for twice: once by process class and method name (ASPCallRequest),
// once as a whole request whose query string names them (OnStartPage, then ProcessHit).
#include <cstdio>
#include <string>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/sys/file_io.h"
#include "hosting/loader.h"
#include "http/embed_request.h"
#include "http/embed_response.h"
#include "process/process.h"
#include "server/embed_page.h"
#include "server/server.h"

namespace {

// The page: "Hello, NAME!" as plain text, NAME from the query string.
class HelloProcess : public process::qxProcess {
  HOST_CLASS(HelloProcess, process::qxProcess)
 public:
  void Hello() {
    oResponse->ContentTypeHeader(host::Value("text/plain; charset=utf-8"));
    std::string name = oRequest->QueryString(host::Value("name"));
    oResponse->Write("Hello, " + (name.empty() ? std::string("stranger") : name) + "!\r\n");
  }
};
HOST_DEFINE_CLASS(HelloProcess, "HelloProcess")
void HelloProcess::describe(host::ClassBuilder<HelloProcess>& c) {
  c.method("Hello", &HelloProcess::Hello);
}

// The transaction the page takes part in: here it only reports how it ended.
class PrintedContext : public server::qxObjectContext {
 public:
  void SetComplete() override { std::printf("(transaction completed)\n"); }
  void SetAbort() override { std::printf("(transaction aborted)\n"); }
};

// A page whose request has the given query string; the reply stays in its response.
struct Page {
  host::Ref<http::BufferedEmbedResponse> response = host::make<http::BufferedEmbedResponse>();
  host::Ref<server::EmbedPage> page;

  explicit Page(const std::string& query) {
    http::Request request;
    request.add("REQUEST_METHOD", "GET");
    request.add("QUERY_STRING", query);
    request.add("SCRIPT_NAME", "/hello");
    request.add("REMOTE_ADDR", "127.0.0.1");
    page = server::EmbedPage::create(http::HttpEmbedRequest::create(std::move(request)), response,
                                     host::make<PrintedContext>());
  }

  void print() {
    response->End();
    http::Reply reply = response->reply();
    std::printf("Status: %d %s\n", reply.status, reply.reason.c_str());
    for (const auto& [name, value] : reply.headers)
      std::printf("%s: %s\n", name.c_str(), value.c_str());
    std::printf("\n%s\n", reply.body.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string home = argc > 1 ? argv[1] : ".";
  const std::string name = argc > 2 ? argv[2] : "World";
  varnex::loadComponents();
  host::ClassTable::global().add<HelloProcess>();

  host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  auto server = host::make<server::qxServer>();
  server->lComObject = true;  // called by this program, not by a timer
  server->lShowServerForm = false;
  server->setStartPath(home);
  if (!server->Init()) return std::fprintf(stderr, "hello_embed: the server did not start\n"), 1;

  // By process class and method name; the page's own query string keeps its named values.
  Page byName("name=" + name);
  server->OnStartPage(byName.page);
  server->ASPCallRequest("HelloProcess", "Hello");
  byName.print();

  // A whole request, routed by its query string like any other.
  Page whole("HelloProcess~Hello~&name=" + name + "+again");
  server->OnStartPage(whole.page);
  std::string none;
  server->ProcessHit(none);
  whole.print();

  runtime.release("goVXServer");
  return 0;
}
