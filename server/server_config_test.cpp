// Server configuration: the settings file, the server's fields and the machine settings store.
#include "server/server_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "host/core/runtime.h"
#include "host/sys/file_io.h"
#include "host/sys/ini_file.h"
#include "host/sys/machine_settings.h"
#include "host/sys/path.h"
#include "host/sys/test_dir.h"
#include "http/response_hooks.h"
#include "server/server.h"

namespace server {
namespace {

// Runs a real server against a settings file and a machine settings store that both lie in a
// directory of the test's own. A test prepares these files, starts the server or calls one of its
// configuration methods, and compares the fields with what is stored. The fixture's runtime is
// current throughout, as the server requires.
class ConfigTest : public ::testing::Test {
 protected:
  // Runs after the members below are constructed, so dir_ already has its path and a runtime is
  // current when the classes are registered.
  void SetUp() override {
    registerServerClasses();
    ::setenv("VARNEX_REGISTRY", (dir_ / "registry.ini").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("VARNEX_REGISTRY"); }

  // Mode and start path are set before Init because Init reads the settings from that directory
  // and applies the mode to them. EXPECT_TRUE does not stop the test, so the server is returned
  // even if Init fails.
  host::Ref<qxServer> start(bool automation) {
    auto s = host::make<qxServer>();
    s->lComObject = automation;
    s->setStartPath(dir_.path());
    EXPECT_TRUE(s->Init());
    return s;
  }
  std::string ini() { return dir_ / "qxServer.ini"; }

  host::sys::TestDir dir_;
  // The order of these members matters: scope_ refers to rt_, so it is constructed after it and
  // destroyed before it.
  host::Runtime rt_;
  host::RuntimeScope scope_{rt_};
};

TEST_F(ConfigTest, DefaultsAndAPrivateRequestDirectory) {
  auto c = host::make<qxServerConfig>();
  EXPECT_EQ(c->cTemplate, "vx_");
  EXPECT_EQ(c->nTimerInterval, 200);
  EXPECT_EQ(c->nScriptMode, 3);
  EXPECT_EQ(c->nMemUsage, 8176);
  EXPECT_EQ(c->cSubName, "Main");
  EXPECT_EQ(c->cMode, "INI");
  ASSERT_EQ(c->cTempFilePath.back(), '/');
  struct stat st;
  // ASSERT stops the test here on failure, as st would otherwise be read without having been
  // filled.
  ASSERT_EQ(::stat(c->cTempFilePath.c_str(), &st), 0);
  // The mask drops the file type bits, turning a directory's 040700 into 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ConfigTest, ReadCopiesTheSettingsIntoTheServer) {
  // The file must exist before start(), since Init reads it. The extra blanks around VXA_ check
  // that values are trimmed.
  ASSERT_TRUE(host::sys::writeFile(ini(),
                                   "[Main]\n"
                                   "cTempFilePath = " +
                                       dir_.path() +
                                       "/requests\n"
                                       "cTemplate =  VXA_ \n"
                                       "nTimerInterval = 50\n"
                                       "lShowServerForm = true\n"
                                       "lShowStatus = true\n"
                                       "lUseMTS = true\n"
                                       "lLogToFile = false\n"
                                       "nScriptMode = 2\n"));
  auto inProcess = start(true);
  EXPECT_EQ(inProcess->cTempFilePath, dir_.path() + "/requests/")
      << "a trailing separator is added";
  EXPECT_EQ(inProcess->cFileTemplate, "VXA_");
  EXPECT_EQ(inProcess->nTimerInterval, 50);
  EXPECT_EQ(inProcess->nScriptMode, 2);
  // The file sets both window settings to true, which is also their default, so false can only
  // come from automation mode.
  EXPECT_FALSE(inProcess->lShowServerForm) << "in process the window never shows";
  EXPECT_FALSE(inProcess->lShowStatus);
  EXPECT_TRUE(inProcess->lUseMTS) << "automation mode takes part in transactions when asked";
  EXPECT_FALSE(inProcess->lLogToFile);
}

TEST_F(ConfigTest, SaveWritesFieldsAndTheStartDirectory) {
  auto s = start(true);
  // 1 differs from the default 3, so finding it in the file proves that the server's field was
  // copied back.
  s->nScriptMode = 1;
  s->cTempFilePath = "/srv/requests/";
  ASSERT_TRUE(s->SaveConfiguration());
  host::sys::IniFile file;
  // A separate IniFile reads the stored text, and the empty fallback makes a missing key fail the
  // comparisons. lLogToFile was not touched, which shows that unchanged settings are written too.
  ASSERT_TRUE(file.load(ini()));
  EXPECT_EQ(file.get("Main", "nScriptMode", ""), "1");
  EXPECT_EQ(file.get("Main", "cTempFilePath", ""), "/srv/requests/");
  EXPECT_EQ(file.get("Main", "lLogToFile", ""), "true");
  using host::sys::RegistryRoot;
  // The start path was given without a trailing separator, and the stored one has it.
  EXPECT_EQ(*host::sys::readRegistryString(
                RegistryRoot::LocalMachine,
                "SOFTWARE\\Tarvelle Technologies\\Varnex\\Servers\\qxServer", "AppBasePath"),
            dir_.path() + "/");
  EXPECT_EQ(
      *host::sys::readRegistryString(RegistryRoot::LocalMachine,
                                     "SOFTWARE\\Tarvelle Technologies\\Varnex", "CurrentVersion"),
      "Version 4.15");
}

TEST_F(ConfigTest, AStoredStartDirectoryThatIsGoneFallsBackWithAMessage) {
  using host::sys::RegistryRoot;
  ASSERT_TRUE(host::sys::writeRegistryString(
      RegistryRoot::LocalMachine, "SOFTWARE\\Tarvelle Technologies\\Varnex\\Servers\\qxServer",
      "AppBasePath", "/no/such/place/"));
  std::string shown;
  host::setStatusMessageSink([&](std::string_view text, int) { shown = std::string(text); });
  // Init is not called: GetAppStartPath works on a new server and takes the path from the store.
  auto s = host::make<qxServer>();
  std::string path = s->GetAppStartPath();
  // The sink holds a reference to the local variable shown, so it is removed before that variable
  // goes out of scope.
  host::setStatusMessageSink({});
  EXPECT_NE(path, "/no/such/place/");
  EXPECT_TRUE(host::sys::directoryExists(path));
  EXPECT_EQ(shown,
            "Invalid Startup Directory. Defaulting to current directory.\r\n"
            "Please review and update the path on the status form.");
  // The given path replaces the stale entry, and the next call, without an argument, reads it
  // back.
  EXPECT_EQ(s->GetAppStartPath(dir_.path()), dir_.path() + "/") << "a given path is stored";
  EXPECT_EQ(s->GetAppStartPath(), dir_.path() + "/");
}

TEST_F(ConfigTest, AFileThatCannotLoadKeepsTheDefaults) {
  // Init succeeds without the file and does not create one, as the failing ReadConfiguration below
  // shows.
  auto s = start(true);  // no settings file at all
  EXPECT_EQ(s->nScriptMode, 3);
  EXPECT_FALSE(s->ReadConfiguration());
}

}  // namespace
}  // namespace server
