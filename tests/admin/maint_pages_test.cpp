// The maintenance pages through a real server object in automation mode: the access rules,
// the log's counts and chart, the status form's save, the script mode, the session commands,
// the settings editors, the connector's error file, confined files and posted code.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "admin/qx_maint.h"
#include "host/core/runtime.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"
#include "hosting/loader.h"
#include "http/request_message.h"
#include "process/process.h"
#include "server/request_log.h"
#include "server/server.h"

namespace admin {
namespace {

// Runs the maintenance process against a server object inside the test program, with no web server
// in between. A test hands run() a query, a user and perhaps a form; run() turns them into server
// variables and a request message, runs qxMaint and returns the whole reply, status line included.
// The server object and the temporary directory live as long as one test, so pages called one
// after another see each other's log records, script mode and files. Settings are checked by
// reading the INI files back from disk, not by what a page says.
class MaintPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    varnex::loadComponents();
    server_ = host::make<server::qxServer>();
    server_->lComObject = true;
    server_->lShowServerForm = false;
    server_->setStartPath(dir_.path());
    // The temp path is the start directory itself, here with a trailing slash. Uploads without a
    // folder therefore land beside app.ini and vx.ini, which the upload test relies on.
    server_->cTempFilePath = dir_.path() + "/";
    ASSERT_TRUE(server_->Init());
    server_->cAppIniFile = dir_ / "app.ini";
    host::sys::writeFile(server_->cAppIniFile, "[qxServer]\r\nnScriptMode=3\r\n");
    setAdminAccount("admin");
  }
  // Replaces the whole of vx.ini. Each request names that file in its vxConfig variable, so a new
  // account counts from the next page on, without another Init. An empty account stands for a site
  // with no administrator set up.
  void setAdminAccount(const std::string& account) {
    host::sys::writeFile(dir_ / "vx.ini",
                         "[qxcgi]\r\nAdminAccount=" + account + "\r\nAdminPage=/admin.htm\r\n");
  }

  // Filled by position in the tests, so the order of the fields matters: {query} alone is a GET by
  // admin, and {query, "bob"} is the same GET by another user.
  struct Request {
    std::string query;
    std::string user = "admin";
    // Decides the method too: empty text makes a GET, anything else a POST with this text as its
    // body.
    std::string form;
    std::vector<http::ServerVariable> extra;
  };
  std::string run(const Request& r) {
    std::vector<http::ServerVariable> vars = {
        {"QUERY_STRING", r.query},          {"REQUEST_METHOD", r.form.empty() ? "GET" : "POST"},
        {"PHYSICAL_PATH", dir_ / "vx.dll"}, {"SCRIPT_NAME", "/vx.dll"},
        {"SERVER_NAME", "127.0.0.1"},       {"SERVER_PORT", "8080"},
        {"DOCUMENT_ROOT", dir_.path()},     {"REMOTE_USER", r.user},
        {"vxConfig", dir_ / "vx.ini"}};
    // Extras are added behind the standard variables and do not replace one of the same name. They
    // are meant for names the list above lacks, such as HTTPS or CONTENT_TYPE.
    for (auto& v : r.extra) vars.push_back(v);
    server_->oRequest->InitializeRequest(http::buildMessage(vars, r.form, !r.form.empty()));
    // Output gathers in the server object, so without this a reply would still hold the page
    // before it.
    server_->cOutput.clear();
    // EXPECT and not ASSERT, because an ASSERT can only stand in a function that returns void.
    EXPECT_TRUE(process::runProcess("qxMaint", *server_));
    runtime_.takePending();
    return server_->cOutput;
  }
  std::string page(const std::string& query) { return run({query}); }
  static bool has(const std::string& reply, const std::string& text) {
    return reply.find(text) != std::string::npos;
  }
  // Adds n equal records, then flushes, so that a page called next counts records that have been
  // written.
  void logRequests(int n, const std::string& query = "rvprocess~QueryMembers") {
    for (int i = 0; i < n; ++i) server_->LogRequest(query, "127.0.0.1", 0.01);
    server_->requestLog().flush();
  }

  // Members are destroyed from the last to the first: the server object goes while its directory,
  // the runtime scope and the runtime still exist. Keep this order when adding fields.
  host::Runtime runtime_;
  host::RuntimeScope scope_{runtime_};
  host::sys::TestDir dir_;
  host::Ref<server::qxServer> server_;
};

TEST_F(MaintPagesTest, WithoutAnAdministratorAccountOnlyThePublicPagesAnswer) {
  setAdminAccount("");
  for (const char* open : {"qxMaint~ShowLog", "qxMaint~ShowStatus", "qxMaint~FastHit",
                           "qxMaint~ProgLevel", "qxMaint~SlowHit~1"})
    EXPECT_TRUE(page(open).starts_with("HTTP/1.1 200")) << open;
  // These calls come from the user "admin" and are refused all the same: with no account
  // configured, no user name can match it.
  for (const char* closed : {"qxMaint~ClearLog", "qxMaint~EditConfig", "qxMaint~Sessions~SHOW",
                             "qxMaint~ExecuteCode", "qxMaint~Login", "qxMaint~GetAppSetting"})
    EXPECT_TRUE(page(closed).starts_with("HTTP/1.1 401")) << closed;
  setAdminAccount("admin");
  EXPECT_TRUE(run({"qxMaint~ClearLog", "bob"}).starts_with("HTTP/1.1 401"));
  // A page followed from another site's link changes nothing.
  EXPECT_TRUE(
      run({"qxMaint~ScriptMode~Precompiled",
           "admin",
           "",
           {{"HTTP_REFERER", "http://elsewhere.example/page"}, {"HTTP_HOST", "127.0.0.1:8080"}}})
          .starts_with("HTTP/1.1 403"));
  // The mode asked for would have been 2, so a 3 here shows that the refusal came before the
  // change.
  EXPECT_EQ(server_->nScriptMode, 3);
}

TEST_F(MaintPagesTest, TheLogCountsListsTwoHundredAndChartsOnlyMoreThanOneHour) {
  logRequests(50, "rvprocess~Login~&cUserId=ann&cPassword=hunter2");
  std::string fifty = page("qxMaint~ShowLog");
  EXPECT_TRUE(has(fifty, "<b>Total Log: </b>50<br>")) << fifty.substr(0, 600);
  EXPECT_TRUE(has(fifty, "<b>Today: </b>50<br>"));
  EXPECT_TRUE(has(fifty, "Displaying last 50 Entries <p>"));
  // The logged query held a password parameter, and its value must not reach the page.
  EXPECT_FALSE(has(fifty, "hunter2"));
  EXPECT_FALSE(has(fifty, "<center><img")) << "all records in one hour: no chart";
  EXPECT_TRUE(has(fifty, "Return to Admin page"));
  // 50 and 950 make exactly 1,000. The exact total also shows that viewing the log through run()
  // adds no record of its own.
  logRequests(950);
  std::string thousand = page("qxMaint~ShowLog");
  EXPECT_TRUE(has(thousand, "<b>Total Log: </b>1,000<br>"));
  EXPECT_TRUE(has(thousand, "Displaying last 200 Entries <p>"));
  std::string errors = page("qxMaint~ShowLog~error");
  EXPECT_TRUE(has(errors, "Varnex Error Log"));
  // None of the thousand records was logged as an error, so the error view counts zero though the
  // log is full.
  EXPECT_TRUE(has(errors, "<b>Total Error Count:          0</b><p>"));
}

TEST_F(MaintPagesTest, TheStatusFormSavesTheScriptModeItWasPosted) {
  struct Case {
    const char* mode;
    int saved;
  } cases[] = {{"Precompiled files", 2}, {"Interpreted at Runtime", 3}, {"Something else", 3}};
  for (const auto& c : cases) {
    // Starts from 1, a mode that no case expects, so a save that did nothing fails in each case. A
    // caption the page does not know ends as 3, like the interpreted one.
    server_->nScriptMode = 1;
    // The first blank of the caption is sent as a plus sign, as a form would send it: "Precompiled
    // files" goes out as "Precompiled+files".
    std::string reply =
        run({"qxMaint~ServerStatus", "admin",
             "btnSubmit=Save+Server+Settings&cmbScriptMode=" +
                 std::string(c.mode).replace(std::string(c.mode).find(' '), 1, "+")});
    EXPECT_EQ(server_->nScriptMode, c.saved) << c.mode;
    EXPECT_TRUE(has(reply, "The server settings have been saved.")) << c.mode;
  }
  // A button whose caption names an INI file opens the editor.
  EXPECT_TRUE(
      has(run({"qxMaint~ServerStatus", "admin", "btnSubmit=vx.ini"}), "DLL File INI Settings"));
  EXPECT_TRUE(
      has(page("qxMaint~ScriptMode~interpreted"), " 3 - Runtime Interpretation using Codeblock"));
}

TEST_F(MaintPagesTest, SettingsFilesAreReplacedByPostedTextOnly) {
  const std::string before = *host::sys::readFile(server_->cAppIniFile);
  // A link, or a post without text (the editor's second form without its text area).
  EXPECT_TRUE(has(page("qxMaint~EditConfig~SaveVXIni"), "The file was not changed"));
  // The post has a button but no txtIni field. Taking the missing field for empty text would wipe
  // the settings file.
  EXPECT_TRUE(has(run({"qxMaint~EditConfig~SaveVXIni", "admin", "btnDLLIni=Update"}),
                  "The file was not changed"));
  EXPECT_EQ(*host::sys::readFile(server_->cAppIniFile), before);
  EXPECT_TRUE(has(run({"qxMaint~EditConfig~SaveVXIni", "admin",
                       "txtIni=%5BqxServer%5D%0D%0AnScriptMode%3D2%0D%0A"}),
                  "Server INI File updated"));
  // Despite its name, SaveVXIni writes the application's INI file and not vx.ini. The posted text
  // is decoded (%5B to a bracket, %0D%0A to a line end, %3D to an equals sign) and stored byte for
  // byte.
  EXPECT_EQ(*host::sys::readFile(server_->cAppIniFile), "[qxServer]\r\nnScriptMode=2\r\n");
}

// Past a file-size limit (as on a full disk) no page says it saved what it could not write, and
// the settings files are as they were.
TEST_F(MaintPagesTest, WritesThatFailAreSaidAndLeaveTheFilesAsTheyWere) {
  const std::string appBefore = *host::sys::readFile(server_->cAppIniFile);
  const std::string vxBefore = *host::sys::readFile(dir_ / "vx.ini");
  struct Case {
    Request request;
    const char* says;
  };
  // Built before the fork, so that parent and child number the cases alike: the child reports by
  // index and the parent looks the index up.
  const std::vector<Case> cases = {
      {{"qxMaint~ServerStatus", "admin", "btnSubmit=Save+Server+Settings"},
       "The server settings could not be saved."},
      {{"qxMaint~EditConfig~SaveVXIni", "admin", "txtIni=%5BqxServer%5D%0D%0AnScriptMode%3D2"},
       "The file was not changed"},
      {{"qxMaint~EditConfig~SaveDLLIni", "admin", "txtIni=%5Bqxcgi%5D%0D%0A"},
       "The file was not changed"},
      {{"qxMaint~ScriptMode~precompiled"}, "The setting could not be saved"},
      {{"qxMaint~ReindexSystemFiles"}, "qxSession file not reindexed"},
  };
  // The limit is set in a child process because it holds for a whole process: here it would also
  // stop the files of the tests that follow.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process at the first write past the limit. Ignored, it lets
    // the write return an error, which is what the pages have to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    // Zero for both the soft and the hard limit, so no regular file can grow by even one byte.
    struct rlimit none {};
    if (::setrlimit(RLIMIT_FSIZE, &none) != 0) ::_exit(255);
    // An exit status carries eight bits, so this has room for eight cases. Failures of cases 0 and
    // 2 give 1 + 4 = 5; a failed setrlimit gives 255, which marks every case as wrong.
    int wrong = 0;  // a bit for each case whose page does not say so
    for (size_t i = 0; i < cases.size(); ++i)
      if (!has(run(cases[i].request), cases[i].says)) wrong |= 1 << i;
    ::_exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit status to take bits from, so that is ruled out first.
  ASSERT_TRUE(WIFEXITED(status));
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_FALSE(WEXITSTATUS(status) & (1 << i)) << cases[i].request.query << ": " << cases[i].says;
  EXPECT_EQ(*host::sys::readFile(server_->cAppIniFile), appBefore);
  EXPECT_EQ(*host::sys::readFile(dir_ / "vx.ini"), vxBefore);
}

TEST_F(MaintPagesTest, SessionCommandsAreExactWordsInAnyCase) {
  EXPECT_TRUE(has(page("qxMaint~Sessions~show"), "File does not exist..."));
  // SHOWALL begins with a valid command but is not one, so the reply is empty: words are compared
  // whole, not by their beginning.
  EXPECT_EQ(page("qxMaint~Sessions~SHOWALL"), "");
  EXPECT_TRUE(has(page("qxMaint~Sessions~ClearSessions"), "Varnex Session File Cleared"));
  // No server-process control in this hosting: refused with the reason, nothing ended.
  EXPECT_TRUE(has(page("qxMaint~Sessions~Restart"), "The command was not carried out"));
}

TEST_F(MaintPagesTest, TheConnectorErrorFileIsShownWithItsClearLinkAndCleared) {
  EXPECT_TRUE(has(page("qxMaint~vxDLLErrorLog"), "Error File does not exist"));
  host::sys::writeFile(dir_ / "vxErrors.txt", "worker <b>1</b> ended\n");
  std::string shown = page("qxMaint~vxDLLErrorLog");
  EXPECT_TRUE(has(shown, "?qxMaint~vxDLLErrorLog~Delete\">Clear</A>")) << shown;
  EXPECT_TRUE(has(shown, "worker &lt;b&gt;1&lt;/b&gt; ended"));
  EXPECT_TRUE(has(page("qxMaint~vxDLLErrorLog~Delete"), "Varnex DLL Error File was cleared"));
  // Clearing leaves an empty file rather than removing it; with no file there would be nothing to
  // read here.
  EXPECT_EQ(*host::sys::readFile(dir_ / "vxErrors.txt"), "");
}

TEST_F(MaintPagesTest, TextFilesComeFromTheStartDirectoryOnlyAndCodeRunsOverASecureLink) {
  host::sys::writeFile(dir_ / "notes.txt", "plain notes");
  std::string shown = page("qxMaint~ShowTextFile~&FileName=notes.txt");
  EXPECT_TRUE(has(shown, "text/plain"));
  EXPECT_TRUE(has(shown, "plain notes"));
  // A path outside the directory gets the same answer as a missing file, so the reply does not
  // tell whether the outside file exists.
  for (const char* outside : {"/etc/hostname", "../../etc/hostname", "missing.txt"})
    EXPECT_TRUE(
        has(page(std::string("qxMaint~ShowTextFile~&FileName=") + outside), "Can't find file"))
        << outside;

  EXPECT_TRUE(has(page("qxMaint~ExecuteCode~&Code=RETURN%206*7"), "Access Denied"));
  // The HTTPS variable marks the link as secure. The plus sign decodes to a blank, the code
  // returns 6*7 = 42 with type N, and the page puts the code back into its text area.
  std::string result = run({"qxMaint~ExecuteCode", "admin", "code=RETURN+6*7", {{"HTTPS", "on"}}});
  EXPECT_TRUE(has(result, "Type: N<br>Result:<hr>42<hr>")) << result;
  EXPECT_TRUE(has(result, "<textarea name=\"code\" rows=10 cols=65>RETURN 6*7</textarea>"));
}

TEST_F(MaintPagesTest, UploadsGoToTheTempFolderByDefaultAndNeverReplaceSettings) {
  // Builds a multipart body by hand: "--XB" opens each part and "--XB--" closes the last. The
  // boundary has to match the one in CONTENT_TYPE. An empty folder leaves the txtFilePath part
  // out, so that the default applies.
  auto upload = [&](const std::string& name, const std::string& folder) {
    std::string body = "--XB\r\nContent-Disposition: form-data; name=\"File\"; filename=\"" + name +
                       "\"\r\nContent-Type: image/gif\r\n\r\nGIF89a-bytes\r\n";
    if (!folder.empty())
      body +=
          "--XB\r\nContent-Disposition: form-data; name=\"txtFilePath\"\r\n\r\n" + folder + "\r\n";
    body += "--XB--\r\n";
    return run({"qxMaint~FileUpload",
                "admin",
                body,
                {{"CONTENT_TYPE", "multipart/form-data; boundary=XB"}}});
  };
  std::string stored = upload("photo.gif", "");
  // The size counts the content alone: "GIF89a-bytes" is 12 bytes, and the line end before the
  // next boundary is not part of it.
  EXPECT_TRUE(has(stored, "<b>File Uploaded:</b> " + (dir_ / "photo.gif") + " (12 bytes)"))
      << stored;
  EXPECT_EQ(*host::sys::readFile(dir_ / "photo.gif"), "GIF89a-bytes");
  const std::string ini = *host::sys::readFile(server_->cAppIniFile);
  // The default folder holds the live app.ini, so this name would overwrite the server's settings
  // if it were accepted.
  EXPECT_TRUE(has(upload("app.ini", ""), "File was not uploaded"));
  EXPECT_EQ(*host::sys::readFile(server_->cAppIniFile), ini);
  EXPECT_TRUE(has(upload("photo.gif", "/etc"), "File was not uploaded"));
  // This path begins with the permitted folder yet leads to its parent, so comparing only the
  // beginning of the text would let it through.
  EXPECT_TRUE(has(upload("photo.gif", dir_ / ".."), "File was not uploaded"));
}

}  // namespace
}  // namespace admin
