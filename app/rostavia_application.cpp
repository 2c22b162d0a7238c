// RostaviaApp as the hosting layer runs it.
#include "app/rostavia_application.h"

#include <cstdio>

#include "app/error_handler.h"
#include "app/member_data.h"
#include "app/member_sql.h"
#include "app/rostavia_app_server.h"
#include "app/rostavia_config.h"
#include "app/sample_data.h"
#include "app/start_directory.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "hosting/command_line.h"
#include "hosting/password_prompt.h"
#include "hosting/program.h"

namespace app {
namespace {

// Assembles the hosting::Application value that tells the hosting layer how to make the server,
// register classes, prepare a start directory and run three commands. Each command prepares its
// start directory and checks its input first, and only then loads the application and makes a
// runtime. sql-install and sql-copy share withDatabase, which owns the connection and lends it to
// a callable. Failures go to stderr with exit code 1; success prints to stdout and gives 0.
constexpr const char* kName = "rostavia";

// Hook for the start directory when serving. A refused option gives nullopt before the directory
// is touched.
std::optional<hosting::StartDirectory> prepare(const std::string& dir,
                                               const hosting::CommandLine& options,
                                               std::string* error) {
  // Set before the option is parsed, so the default is what goes on when number() accepts the line
  // without changing it.
  int sampleMembers = kSampleMembers;
  if (!options.number("sample-members", sampleMembers, 1, 1000000)) return std::nullopt;
  return prepareStartDirectory(dir, error, sampleMembers);
}

// rostavia passwd USERID: the member table keeps only the password's hash.
int memberPasswd(const hosting::Application& application, const hosting::CommandLine& options) {
  // Index 0 is the USERID argument that the command's registration below declares.
  const std::string& userId = options.arguments().at(0);
  std::string error;
  auto home = prepareStartDirectory(options.get("home", "."), &error);
  // The comma expression prints first, drops fprintf's result and returns 1 as the exit code. The
  // other error returns of the commands work the same way.
  if (!home) return std::fprintf(stderr, "%s: %s\n", kName, error.c_str()), 1;
  // Asked for only once the start directory is ready, so a bad --home fails before the user types
  // anything.
  std::string password = hosting::readPassword("New password: ");
  // Trimming serves this test alone: a password of nothing but blanks counts as empty, and the
  // table has not been touched yet.
  if (host::trim(password).empty())
    return std::fprintf(stderr, "%s: empty password, nothing changed\n", kName), 1;
  hosting::loadApplication(application);
  host::Runtime runtime;
  // Declaration order matters: the member object is released first, then the scope ends, and the
  // runtime goes last.
  host::RuntimeScope scope(runtime);
  auto member = host::make<DRAV_Member>();
  // No separator is added here, so the path must already end in one: /srv/rv/ gives /srv/rv/data/.
  member->cDataPath = home->path + "data/";
  // The table comes first, and || stops at the first failure, so SetPassword never runs after a
  // failed CreateTable. Both leave their reason in cErrorMsg.
  if (!member->CreateTable() || !member->SetPassword(userId, password))
    return std::fprintf(stderr, "%s: %s\n", kName, member->cErrorMsg.c_str()), 1;
  std::printf("%s: password of %s set\n", kName, userId.c_str());
  return 0;
}

// The database of the sql- commands: --connect, else the start directory's cSQLConnectString
// (which keeps a password off the command line).
std::string connectString(const std::string& homePath, const hosting::CommandLine& options) {
  // The option wins outright and the ini file is then not read. An empty value given here does not
  // fall back to the ini; withDatabase refuses it.
  if (options.has("connect")) return options.get("connect");
  auto config = host::make<RostaviaAppConfig>();
  config->cFileName = homePath + "RostaviaApp.ini";
  config->Load();
  return config->cSQLConnectString;
}

// Runs work on a connection to the start directory's database; prints why it failed.
template <typename Work>
int withDatabase(const hosting::Application& application, const hosting::CommandLine& options,
                 Work work) {
  // One string for two sources: prepareStartDirectory fills it, and later the callable does.
  std::string error;
  auto home = prepareStartDirectory(options.get("home", "."), &error);
  if (!home) return std::fprintf(stderr, "%s: %s\n", kName, error.c_str()), 1;
  // Worked out before the application is loaded, so a missing connect string ends the command
  // early.
  std::string connect = connectString(home->path, options);
  if (host::trim(connect).empty())
    return std::fprintf(stderr, "%s: no database: give --connect or set cSQLConnectString\n",
                        kName),
           1;
  hosting::loadApplication(application);
  host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  // Declared after the scope, so the connection is released while the runtime is still in place.
  auto connection = host::make<host::sql::qxSQLConnection>();
  if (!connection->Connect(connect))
    return std::fprintf(stderr, "%s: the database cannot be reached: %s\n", kName,
                        connection->cErrorMsg.c_str()),
           1;
  // Contract for work: return false with the reason in error, or true after printing its own
  // success line. Both references are valid only during the call.
  if (!work(*home, *connection, error))
    return std::fprintf(stderr, "%s: %s\n", kName, error.c_str()), 1;
  return 0;
}

// rostavia sql-install: the member schema on the database.
int sqlInstall(const hosting::Application& application, const hosting::CommandLine& options) {
  return withDatabase(
      application, options,
      [](const hosting::StartDirectory&, host::sql::qxSQLConnection& c, std::string& error) {
        if (!installMemberSchema(c, error)) return false;
        std::printf("%s: the member schema is installed\n", kName);
        return true;
      });
}

// rostavia sql-copy: the start directory's member tables into the database's.
int sqlCopy(const hosting::Application& application, const hosting::CommandLine& options) {
  return withDatabase(
      application, options,
      [](const hosting::StartDirectory& home, host::sql::qxSQLConnection& c, std::string& error) {
        CopiedRows copied;
        // The schema is installed first so that the copy finds its tables; sql-copy therefore
        // needs no earlier sql-install. If the installation fails, no copy is tried.
        if (!installMemberSchema(c, error) ||
            !copyMemberTables(home.path + "data/", c, copied, error))
          return false;
        // The casts make the counts match %lld whatever integer type the fields have.
        std::printf("%s: copied %lld members and %lld phones\n", kName,
                    static_cast<long long>(copied.members), static_cast<long long>(copied.phones));
        return true;
      });
}

}  // namespace

hosting::Application rostaviaApplication() {
  hosting::Application a;
  a.name = kName;
  a.description = "RostaviaApp, an organisation's member list, on the Varnex server";
  // The lambda declares no return type, so the explicit Ref makes it return the base class's
  // reference rather than the derived one's.
  a.makeServer = [] { return host::Ref<server::qxServer>(host::make<RostaviaAppServer>()); };
  a.settingsFile = "RostaviaApp.ini";
  a.registerClasses = [] {
    registerApplicationClasses();
    // Set on the class, not on an object, so it needs no server to exist yet.
    server::qxServer::setErrorRoutine(ErrorHandler);
  };
  a.prepareStartDirectory = prepare;
  // The name must stay the same as the one prepare() asks for.
  a.startOptions = {{"sample-members", "N", "members of a new start directory's sample data"}};
  a.afterServeStart = [](const hosting::StartDirectory& home, const hosting::CommandLine& line) {
    // Only a hint: serving goes on either way. The command shown starts with the name the program
    // was invoked by, so it can be typed as it stands.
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
  // Shared by both sql- commands. withDatabase and connectString look the options up by these
  // names, so a rename must be made in both places.
  const std::vector<hosting::OptionSpec> databaseOptions = {
      {"home", "DIR", "start directory (default: the current directory)"},
      {"connect", "STRING", "the database (default: cSQLConnectString of RostaviaApp.ini)"}};
  a.commands.push_back({"sql-install",
                        "Create the member tables on the database that cSQLConnectString names",
                        {},
                        databaseOptions,
                        sqlInstall});
  a.commands.push_back({"sql-copy",
                        "Copy the start directory's member tables into the database's (empty) ones",
                        {},
                        databaseOptions,
                        sqlCopy});
  return a;
}

}  // namespace app
