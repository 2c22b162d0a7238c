// queue-worker: takes the events of one type from the request queue, one at a time, and runs
// the routine the application's settings name for that type.
//
// The setting: section [Queue] of the application's INI file in the start directory, key = the
// event type, value = a program file (relative to the start directory) run with the event's
// input text and the queue object (whose oEvent is the event) as its two parameters, or
// "FILE,ROUTINE" for a routine of that file. Its return value (as text) becomes the event's
// result and the status "completed"; a routine that fails leaves the error message as the
// result and the status "failed", and the worker goes on. [Queue] DataPath names the folder of
// the event table (relative to the start directory; default the start directory itself);
// [Queue] ConnectString, when set, keeps the queue in a PostgreSQL database instead
// (qxAsyncWebRequestSQL; the INI file is private to the server's account); without it, the
// application's cSQLConnectString does, as the pages that post to the queue do.
//
// SIGTERM or SIGINT stop the worker after the event in hand. A worker that dies mid-event
// (SIGKILL) leaves the event started; the next GetNextEvent of any worker of that type offers
// it again, as its claim died with the process.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/lang/lang.h"
#include "host/sys/ini_file.h"
#include "host/sys/path.h"
#include "hosting/automation_server.h"
#include "hosting/program.h"
#include "hosting/program_modes.h"
#include "services/qx_async_web_request.h"
#include "services/qx_async_web_request_sql.h"

namespace hosting {
namespace {

volatile std::sig_atomic_t stopWorking = 0;

constexpr auto kIdlePause = std::chrono::milliseconds(100);

std::string resultText(const host::Value& v) {
  if (v.isText()) return v.str();
  if (v.isNull() || (v.isLogical() && v.logical())) return {};  // no RETURN value
  return v.text();
}

}  // namespace

int queueWorkerCommand(const Application& app, const CommandLine& line) {
  const char* name = app.name.c_str();
  const std::string type = line.get("type");
  if (host::trim(type).empty() || type.size() > 15)
    return std::fprintf(stderr, "%s: --type needs an event type of 1 to 15 characters\n", name), 2;
  auto automation = AutomationServer::open(app, line);
  if (!automation) return 1;
  host::Runtime& runtime = automation->runtime();
  const host::Ref<server::qxServer>& server = automation->serverRef();
  const std::string start = host::sys::addTrailingSeparator(server->cAppStartPath);
  const std::string ini = server->cAppIniFile;
  const std::string setting = std::string(host::trim(host::sys::readIniValue(ini, "Queue", type)));
  if (setting.empty())
    return std::fprintf(stderr, "%s: no routine for event type %s: set it in [Queue] of %s\n", name,
                        type.c_str(), ini.c_str()),
           1;
  std::string file = setting, routine;
  if (auto comma = setting.find(','); comma != std::string::npos) {
    file = std::string(host::trim(setting.substr(0, comma)));
    routine = std::string(host::trim(setting.substr(comma + 1)));
  }
  if (!file.empty() && file.front() != '/') file = start + file;
  if (!host::sys::fileExists(file))
    return std::fprintf(stderr, "%s: the routine file %s of event type %s does not exist\n", name,
                        file.c_str(), type.c_str()),
           1;
  host::Error err;
  if (!routine.empty() && !host::lang::loadLibrary(runtime, file, err))
    return std::fprintf(stderr, "%s: %s: %s\n", name, file.c_str(), err.message.c_str()), 1;

  std::string dataPath = std::string(host::trim(host::sys::readIniValue(ini, "Queue", "DataPath")));
  if (!dataPath.empty() && dataPath.front() != '/') dataPath = start + dataPath;
  std::string connect =
      std::string(host::trim(host::sys::readIniValue(ini, "Queue", "ConnectString")));
  // Without one of its own the queue is on the application's database, where its pages post.
  host::Value appDatabase;
  if (connect.empty() && server->oConfig &&
      server->oConfig->getProperty("cSQLConnectString", appDatabase) && appDatabase.isText())
    connect = std::string(host::trim(appDatabase.str()));
  host::Ref<services::qxAsyncWebRequest> queue;
  if (!connect.empty()) {
    auto onServer = host::make<services::qxAsyncWebRequestSQL>();
    onServer->cConnectString = connect;
    queue = onServer;
  } else {
    queue = host::make<services::qxAsyncWebRequest>();
    queue->cDataPath = dataPath.empty() ? start : host::sys::addTrailingSeparator(dataPath);
  }
  if (!queue->Open()) return std::fprintf(stderr, "%s: %s\n", name, queue->cErrorMsg.c_str()), 1;

  // Routines see the application's server as its pages do.
  host::PrivateFrame frame("QueueWorker");
  frame.declare("server", host::Value(host::Ref<host::Object>(server)));
  std::signal(SIGINT, [](int) { stopWorking = 1; });
  std::signal(SIGTERM, [](int) { stopWorking = 1; });
  std::printf("%s: queue worker %d taking events of type %s\n", name, int(::getpid()),
              type.c_str());
  std::fflush(stdout);
  while (!stopWorking) {
    if (!queue->GetNextEvent(host::Value(type))) {
      if (queue->lError)
        std::fprintf(stderr, "%s: taking an event: %s\n", name, queue->cErrorMsg.c_str());
      for (auto waited = std::chrono::milliseconds(0); waited < kIdlePause && !stopWorking;
           waited += std::chrono::milliseconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const host::Value input = queue->oEvent->get("INPUTDATA");
    const host::Value args[] = {input.isText() ? input : host::Value(""),
                                host::Value(host::Ref<host::Object>(queue))};
    host::Value result;
    err = {};
    const bool ran = routine.empty() ? host::lang::runFile(runtime, file, args, result, err)
                                     : host::lang::callRoutine(runtime, routine, args, result, err);
    const bool completed =
        ran ? queue->CompleteEvent(host::Value(resultText(result)))
            : queue->CompleteEvent(host::Value(err.message), host::Value("failed"));
    if (!completed)
      std::fprintf(stderr, "%s: completing an event: %s\n", name, queue->cErrorMsg.c_str());
  }
  queue->Close();
  return 0;
}

}  // namespace hosting
