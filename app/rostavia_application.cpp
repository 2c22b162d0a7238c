// RostaviaApp as the hosting layer runs it.
#include "app/rostavia_application.h"

#include <cstdio>

#include "app/error_handler.h"
#include "app/member_data.h"
#include "app/rostavia_app_server.h"
#include "app/sample_data.h"
#include "app/start_directory.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "hosting/command_line.h"
#include "hosting/password_prompt.h"
#include "hosting/program.h"

namespace app {
namespace {

constexpr const char* kName = "rostavia";

std::optional<hosting::StartDirectory> prepare(const std::string& dir,
                                               const hosting::CommandLine& options,
                                               std::string* error) {
  int sampleMembers = kSampleMembers;
  if (!options.number("sample-members", sampleMembers, 1, 1000000)) return std::nullopt;
  return prepareStartDirectory(dir, error, sampleMembers);
}

// rostavia passwd USERID: the member table keeps only the password's hash.
int memberPasswd(const hosting::Application& application, const hosting::CommandLine& options) {
  const std::string& userId = options.arguments().at(0);
  std::string error;
  auto home = prepareStartDirectory(options.get("home", "."), &error);
  if (!home) return std::fprintf(stderr, "%s: %s\n", kName, error.c_str()), 1;
  std::string password = hosting::readPassword("New password: ");
  if (host::trim(password).empty())
    return std::fprintf(stderr, "%s: empty password, nothing changed\n", kName), 1;
  hosting::loadApplication(application);
  host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  auto member = host::make<DRAV_Member>();
  member->cDataPath = home->path + "data/";
  if (!member->CreateTable() || !member->SetPassword(userId, password))
    return std::fprintf(stderr, "%s: %s\n", kName, member->cErrorMsg.c_str()), 1;
  std::printf("%s: password of %s set\n", kName, userId.c_str());
  return 0;
}

}  // namespace

hosting::Application rostaviaApplication() {
  hosting::Application a;
  a.name = kName;
  a.description = "RostaviaApp, an organisation's member list, on the Varnex server";
  a.makeServer = [] { return host::Ref<server::qxServer>(host::make<RostaviaAppServer>()); };
  a.settingsFile = "RostaviaApp.ini";
  a.registerClasses = [] {
    registerApplicationClasses();
    server::qxServer::setErrorRoutine(ErrorHandler);
  };
  a.prepareStartDirectory = prepare;
  a.startOptions = {{"sample-members", "N", "members of a new start directory's sample data"}};
  a.afterServeStart = [](const hosting::StartDirectory& home, const hosting::CommandLine& line) {
    if (!anyMemberCanLogIn(home.path))
      std::fprintf(stderr,
                   "%s: no member can log in yet; set a password with: %s passwd DEMO --home %s\n",
                   kName, line.invokedAs.c_str(), home.path.c_str());
  };
  a.commands.push_back({"passwd",
                        "Set a member's log-in password, read from standard input",
                        {{"USERID", "the member's user id"}},
                        {{"home", "DIR", "start directory (default: the current directory)"}},
                        memberPasswd});
  return a;
}

}  // namespace app
